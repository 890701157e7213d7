#!/usr/bin/env python3
"""Differential test: the real program against the reference model, byte for byte.

    differential.py NESTCHECK [COUNT] [SEED]

Inputs are generated deterministically from the seed: lines of if/else/while, braces,
comments (block and line, closed first on their line or after text), literals,
preprocessor lines (#if 0 and #if 1 groups, groups with #else and #elifdef, lines
continued with a backslash), else-if chains, runs of openers deep enough to overflow, and
conditions continued onto the next line, at mixed blank and tab indentation, sometimes
with CR LF line ends, then lightly mutated with the bytes the checker reacts to. Each
input is checked as a named file with no option, -v, -v -v and -q, with --modern alone and
with one of those in turn, and named twice with --modern. Any difference in standard
output or exit status is printed with the input and fails the test. The program is copied
first and run from the copy, in a directory whose empty project file is the nearest.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference_model  # noqa: E402

OPTIONS = [[], [b"-v"], [b"-v", b"-v"], [b"-q"]]
MODERN_OPTIONS = [[b"--modern"] + o for o in OPTIONS]
STATEMENTS = [
    b"x = 1;", b"f();", b"if (a)", b"if (a == b)", b"if (a = b)", b"else", b"else if (c)",
    b"} else {", b"}", b"{", b"if (a) {", b"while (x)", b"while (x = y) {", b"do",
    b"} while (a);", b"y;", b"/* c */", b"/* multi", b"   line */", b"for (i = 0; i < n; i++)",
    b"if (a) x; else y;", b"return;", b"else x;", b"if (a) f()", b"if", b"(a)", b"x; // c",
    b"'a';", b"'\\n';", b"'ab';", b"\"s\";", b"\"run on", b"switch (a) {", b"case 1:",
    b"elsewhere();", b"#if X", b"# if X", b"#endif", b"a[i] = (b", b"+ c);", b"p->q = *r;",
    b"x <<= 1;", b"if (!(a != b))", b"*/", b"/* /* */",
    # line comments, directives and continuation lines, which --modern reads
    b"// it's", b"x = 1; // c", b"// c \\", b"// /* c", b"\"//\";", b"'/';", b"#if 0", b"#if 1",
    b"# if 0", b"#if (0)", b"#if 0 && X", b"#ifdef NEVER", b"#elif 0", b"#elif X", b"#else",
    b"#endif", b"#endif /* c */", b"#define X \\", b"#define S \"/*\"", b"#error don't",
    b"#if 0 /* c", b"/* #endif */", b"foo(a,", b"b);", b"b) {", b"if (a &&", b"while (a ||",
    b"c)) {", b")", b"]", b"x[a,", b"{ }", b") { x; }",
    # lines that end a block by their indentation, or that stand where they do by custom
    b"default:", b"out:", b"case 2: {", b"break;", b"return 0;", b"int f(void)", b"} else", b"g(a,",
    b"x = y ? a : b;", b"a::b;", b"*p = 0;",
    # the escapes of character constants
    b"'\\x26';", b"'\\x';", b"'\\u00e9';", b"'\\U0001F600';", b"'\\u12';", b"'\\0123';", b"'\\18';",
    b"'\\8';",
    # conditions that assign, statements that hold a do or a compound literal
    b"while (q = p + 1, q != end)", b"if (a += b)", b"while (x -= 1)", b"if (a = b = c)",
    b"if (a = b, c)", b"if (x, a = b)", b"if (a *= 2)", b"if (a /= 2)", b"if (f(a, b = c))",
    b"do {", b"do", b"do x++;", b"} while (d < 0);", b"while (d);", b"else do {", b"x = (T){",
    b"*p = (struct e){ { v, } };", b"};", b"} list[] = {", b"{1,", b"\"one\"},", b"0}};", b"a /= 2;",
    b"if (a ||", b"    b)", b"do if (a) x; while (b);", b"}   }", b"} };", b"))", b") )", b"} )",
    b"} /* c */ }",
    # conditional groups whose branches are alternatives, else-if chains, comment closes
    b"#ifdef X", b"#ifndef Y", b"#elifdef X", b"#elifndef Y", b"#elif 0", b"#if X", b"if (a > 1) {",
    b"} else if (b) {", b"else if (c) x;", b"x; /* trailing", b"\t/* tab", b" * text", b" */", b"**/",
    b"text */", b"  */", b"if (a) /* c", b"(" * 32,
]
INDENTS = [0, 0, 1, 2, 3, 4, 4, 6, 8, 8, 12, 16]
SIGNIFICANT = b"/*\n \t!<>=;\"'{}[]()elsifwh\\\r\x00\xff\v\f09_x#"
PIECES = [b"if", b"else", b"while", b"/*", b"*/", b"'\\", b"else if (", b"if (a = b)", b"\n\t",
          b"\r\n", b"'a'", b"\"", b"\\\n", b"//", b"\n#", b"\n#if 0\n", b"\n#endif\n", b"\\\r\n",
          b"\n#else\n", b"'\\x", b"'\\u", b"'\\U", b" do ", b"+=", b",", b" = (T){", b"\n#ifdef X\n", b"\r",
          b"\n */", b"\"\\\r\n"]


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        pos = rng.randint(0, len(data)) if data else 0
        op = rng.random()
        if op < 0.4:
            piece = bytes([rng.choice(SIGNIFICANT)]) if rng.random() < 0.8 else rng.choice(PIECES)
            data[pos:pos] = piece
        elif op < 0.7 and data:
            del data[pos:pos + rng.randint(1, 3)]
        elif data:
            data[min(pos, len(data) - 1)] = rng.choice(SIGNIFICANT)
    return bytes(data)


def generate(rng):
    lines = []
    for _ in range(rng.randint(2, 30)):
        indent = rng.choice(INDENTS)
        lead = b"\t" * (indent // 8) + b" " * (indent % 8) if rng.random() < 0.5 else b" " * indent
        lines.append(lead + rng.choice(STATEMENTS))
    eol = b"\r\n" if rng.random() < 0.1 else b"\n"
    data = eol.join(lines) + (eol if rng.random() < 0.8 else b"")
    return mutate(rng, data) if rng.random() < 0.5 else data


def main():
    program = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1500
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    failures = 0
    with tempfile.TemporaryDirectory(prefix="nestcheck-model-") as work:
        # The program as it is now: a build that replaces it during the run (another
        # terminal's, an editor's) would otherwise answer part of the inputs.
        program = shutil.copy2(program, os.path.join(work, "nestcheck-under-test"))
        # The nearest project file is this empty one, whatever lies above (in /tmp, say).
        with open(os.path.join(work, ".nestcheck"), "wb"):
            pass
        path = os.path.join(work, "a.c")
        for number in range(count):
            data = generate(rng)
            with open(path, "wb") as f:
                f.write(data)
            # --modern alone, and with each of the others in turn; and the file named twice
            # under --modern, where a stack overflow stops only the file's check.
            runs = [(o, [b"a.c"]) for o in OPTIONS + [MODERN_OPTIONS[0], MODERN_OPTIONS[1 + number % 3]]]
            for options, names in runs + [(MODERN_OPTIONS[0], [b"a.c", b"a.c"])]:
                args = [b"nestcheck"] + options + names
                real = subprocess.run(args, executable=program, cwd=work, capture_output=True)
                model = reference_model.check(args, {b"a.c": data}, b"")
                if (real.stdout, real.returncode) != model:
                    failures += 1
                    print(f"DIFFERENT: input {number}, options {options!r}")
                    print(f"  input:  {data!r}")
                    print(f"  real:   status {real.returncode} {real.stdout!r}")
                    print(f"  model:  status {model[1]} {model[0]!r}")
                    if failures >= 5:
                        break
            if failures >= 5:
                break
    runs = count * (len(OPTIONS) + 3)
    print(f"{runs - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
