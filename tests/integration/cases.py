"""Reader for the golden case files and the diagnostics guide, shared by the integration
checks: yields the inputs of every case so that a check can run the real program on them.
"""
import os
import re

ESCAPES = {"n": b"\n", "r": b"\r", "t": b"\t", "f": b"\f", "v": b"\v", "0": b"\0", "\\": b"\\"}
FLAGS = ("noeol", "escaped")


def decode_escaped(data):
    out, i = bytearray(), 0
    while i < len(data):
        ch = data[i:i + 1]
        if ch == b"\\" and i + 1 < len(data):
            nxt = chr(data[i + 1])
            if nxt in ESCAPES:
                out += ESCAPES[nxt]
                i += 2
                continue
            if nxt == "x" and i + 3 < len(data):
                out.append(int(data[i + 2:i + 4], 16))
                i += 4
                continue
        out += ch
        i += 1
    return bytes(out)


class Case:
    def __init__(self, source, name):
        self.source, self.name = source, name
        self.files, self.dirs, self.stdin, self.args = [], [], b"", None

    def arguments(self):
        if self.args is not None:
            return self.args
        return [name for name, _ in self.files]

    def materialise(self, directory):
        """Writes the case's files and folders into an empty directory."""
        # Names are bytes as the case gives them (read as latin-1), not UTF-8.
        directory = os.fsencode(directory)
        for name in self.dirs:
            os.makedirs(os.path.join(directory, name.encode("latin-1")), exist_ok=True)
        for name, content in self.files:
            path = os.path.join(directory, name.encode("latin-1"))
            os.makedirs(os.path.dirname(path) or directory, exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)


def read_cases(path):
    """Parses one .cases file (format: tests/golden/README.md)."""
    cases, case, section = [], None, None

    def finish_section():
        if case is None or section is None:
            return
        kind, name, flags, lines = section
        data = b"".join(lines)
        if "escaped" in flags:
            data = decode_escaped(data)
        if "noeol" in flags and data.endswith(b"\n"):
            data = data[:-1]
        if kind == "file":
            case.files.append((name, data))
        elif kind == "dir":
            case.dirs.append(name)
        elif kind == "stdin":
            case.stdin = data
        elif kind == "args":
            text = data.decode("latin-1")
            case.args = text.split("\n")
            if text.endswith("\n") or text == "":
                case.args.pop()

    with open(path, "rb") as f:
        for raw in f:
            if raw.startswith(b"=== case:"):
                finish_section()
                section = None
                case = Case(path, raw[len(b"=== case:"):].strip().decode("latin-1"))
                cases.append(case)
            elif raw.startswith(b"--- ") and case is not None:
                finish_section()
                words = raw[4:].decode("latin-1").split()
                kind, rest = words[0], words[1:]
                flags = []
                while rest and rest[-1] in FLAGS:
                    flags.insert(0, rest.pop())
                section = (kind, " ".join(rest), flags, [])
            elif section is not None:
                section[3].append(raw)
    finish_section()
    return cases


class Fragment(bytes):
    """A fragment's bytes; .options are the options its fence names ("```c --modern")."""
    options = ()


def guide_fragments(path):
    """The ```c fragments of the diagnostics guide, in order."""
    fence = re.compile(r"^```(\S*)((?:\s+\S+)*)\s*$")
    fragments, current = [], None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if current is None:
                m = fence.match(line.rstrip("\n"))
                if m:
                    current = (m.group(1), [], m.group(2).split())
            elif line.rstrip("\n") == "```":
                if current[0] == "c":
                    fragment = Fragment("".join(current[1]).encode("utf-8"))
                    fragment.options = current[2]
                    fragments.append(fragment)
                current = None
            else:
                current[1].append(line)
    return fragments


# The messages of the program, for checks that must tell diagnostics from other lines.
# The catalogue: (severity, expression over the text after the prefix and marker,
# group holding the line the annotation points at, or None for the whole file).
N = r"(\d+)"
K = r"\S+"
CATALOGUE = [
    ("error", rf"Comment opened line {N} unclosed by end of file\.", 1),
    ("error", rf"Bad character constant line {N}", 1),
    ("error", rf"Bad character constant with \\ line {N}", 1),
    ("error", rf"Bad character constant with \\0 line {N}", 1),
    ("error", r"Error: '\"' quoted string not ended by end of file\.", None),
    ("error", rf"\*\*\*stack overflow, line {N}\.", 1),
    ("error", rf"Missing closers? detected line {N}:", 1),
    ("error", rf"\tMissing closing {K} opened line {N}\.", 1),
    ("error", rf"Muddle detected at unmatched closing {K} line {N}\.", 1),
    ("error", rf"Missing closer detected line {N}: the }} of the block opened line \d+ belongs "
              rf"(?:after line \d+|before the else)\.", 1),
    ("error", rf"Missing closer detected at end of file: the }} of the block opened line \d+ belongs after "
              rf"line {N}\.", 1),
    ("error", rf"Missing opener {{ for the }} of line \d+: it belongs at the (?:end|start) of line {N}\.", 1),
    ("error", rf"Bad if \(no condition\) line {N}\.", 1),
    ("error", rf"Bad while \(no condition\) line {N}\.", 1),
    ("error", rf"Assignment instead of equals in conditional, line {N}\.", 1),
    ("error", rf"Line {N}: Comment close without open, indent \d+", 1),
    ("error", rf"Else with no if line {N}\.", 1),
    ("error", rf'Dangling else -- bound to wrong if\?  "if" line \d+, "else" line {N}\.', 1),
    ("error", rf"Unclosed brak at EOF: {K} opened on line {N}\.", 1),
    ("error", rf"Unclosed conditional at EOF: #{K} opened on line {N}\.", 1),
    ("error", rf"#{K} with no #if line {N}\.", 1),
    ("warning", rf"Nested comment: line {N}, indent \d+\.  First open: line \d+, indent \d+", 1),
    ("warning", rf"Indent of comment close doesn't match open: lines \d+, {N}, indents \d+, \d+", 1),
    ("warning", rf"Warning: '\"' quoted string not ended by end of line {N}\.", 1),
    ("warning", rf"Indent jumps backwards line {N}\.", 1),
    ("warning", rf"Mismatched indent on closing {K} lines \d+, {N}; indents \d+, \d+\.", 1),
    ("warning", rf'Wrong indent for else(?: \(missing if\?\))?\.  "if" line \d+, "else" line {N}\.', 1),
    ("warning", rf"Suppression comment not understood, line {N}\.", 1),
    ("warning", rf"Suppression ignore-file after the first line of code, line {N}\.", 1),
    ("warning", rf"Suppression ignore-file past the first 64 KiB, line {N}\.", 1),
]
CATALOGUE = [(s, re.compile(rx + "$"), g) for s, rx, g in CATALOGUE]
LISTING = re.compile(r"^(?:[\s\S] )?\d+: type .*, indent \d+, line \d+\.$")
NOTICES = {"Other error messages being suppressed.", "Further warning messages being suppressed."}
CANT = re.compile(r"^nestcheck: Can't access ")


def printed_name(name, locations=False):
    """A name as the line formats print it, by the rule the manual gives: as given, unless
    it holds a control byte or (locations: the gnu format) a colon before a digit; then
    those, its backslashes and (gnu) all its colons are escaped."""
    control = lambda c: ord(c) < 0x20 or ord(c) == 0x7F
    colon = lambda i: locations and name[i] == ":" and name[i + 1:i + 2] in set("0123456789")
    if not any(control(c) or colon(i) for i, c in enumerate(name)):
        return name
    short = {"\\": "\\\\", "\n": "\\n", "\r": "\\r", "\t": "\\t"}
    return "".join(short[c] if c in short else "\\x%02x" % ord(c) if control(c) or (locations and c == ":") else c
                   for c in name)


def classify(line, names):
    """('diag', severity, file, message, line or None) or ('other',) or ('unknown',)."""
    if line == "" or line in NOTICES or LISTING.match(line) or CANT.match(line):
        return ("other",)
    for name in sorted((printed_name(n) for n in names if n), key=len, reverse=True):
        if line.startswith(name + ": "):
            rest = line[len(name) + 2:]
            break
    else:
        return ("other",)            # no file named: standard input, or a detail line
    if rest == " OK" or rest == "*Summary:":
        return ("other",)
    marker = rest.startswith("*")
    text = rest[1:] if marker else rest
    for severity, rx, group in CATALOGUE:
        m = rx.match(text)
        if m and marker == (severity == "error"):
            number = m.group(group) if group else None
            return ("diag", severity, name, text.lstrip("\t"), number)
    return ("unknown",)




def long_options(args):
    """The arguments that may be long options: those before "--"."""
    return args[:args.index("--")] if "--" in args else args


def prints_report(args):
    """False for a command line that only answers (--help, --version, --list-rules)."""
    return not any(o in ("--help", "--version", "--list-rules") for o in long_options(args))


def formats_named(args):
    """The formats the command line names, in order: --format=F, or --format and F."""
    options = long_options(args)
    return [o[len("--format="):] if o.startswith("--format=") else options[i + 1]
            for i, o in enumerate(options)
            if o.startswith("--format=") or (o == "--format" and i + 1 < len(options))]


def has_project_file(case):
    """Whether the case brings its own .nestcheck, whose options the arguments do not show."""
    return any(os.path.basename(name) == ".nestcheck" for name, _ in case.files)
