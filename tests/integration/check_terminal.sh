#!/usr/bin/env bash
# The program with standard input a real terminal (a pseudo-terminal from Python's pty
# module): with no FILE it says on standard error, in one line and before it reads, that
# it reads standard input, then reads what is typed up to Ctrl-D and prints what a pipe of
# the same text gives. With a FILE, with --help or --version, or with standard input a
# pipe, /dev/null or a file (standard output a terminal or not), standard error stays
# empty and the output is byte for byte what it was.
#
# Usage: check_terminal.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=terminal
source "$(dirname "$0")/common.sh"
take_program "$@"
command -v python3 >/dev/null 2>&1 || skip "python3 is not installed: no pseudo-terminal to try"

PYTHONDONTWRITEBYTECODE=1 python3 - "$nestcheck" "$top" <<'PY' || fail "see above"
import os, pty, select, subprocess, sys, tempfile, time

nestcheck, top = sys.argv[1:3]
notice = (b"nestcheck: reading C source from standard input; end it with Ctrl-D "
          b"(nestcheck --help for usage)\n")
typed = b"int main(void) {\n    if (x = 1)\n        return 0;\n"
# What the default output is for that text on standard input, as before.
expected = (b'*Assignment instead of equals in conditional, line 2.\n'
            b'*Unclosed brak at EOF: } opened on line 1.\n'
            b'*Summary:\n\t1 too few closing braces.\n\n')
problems = []


def read_for(fd, seconds, until=None):
    """What fd gives within the time, or up to the first `until` bytes seen."""
    got, deadline = b"", time.monotonic() + seconds
    while time.monotonic() < deadline and not (until and until in got):
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        got += chunk
    return got


def at_terminal(args, text=None):
    """Runs the program with standard input a pseudo-terminal; types text (then Ctrl-D)
    once the program has said what it says first. Returns (stdout, stderr, status,
    stderr before anything was typed)."""
    master, slave = pty.openpty()
    p = subprocess.Popen([nestcheck] + args, stdin=slave, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, cwd=top)
    os.close(slave)
    before = read_for(p.stderr.fileno(), 5, until=b"\n") if text is not None else b""
    if text is not None:
        os.write(master, text)
        os.write(master, b"\x04")  # Ctrl-D at the start of a line: the end of the input
    try:
        out, err = p.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        out, err = p.communicate()
        problems.append(f"{args}: still running 30 s after Ctrl-D")
    os.close(master)
    return out, before + err, p.returncode, before


def check(label, got, want):
    if got != want:
        problems.append(f"{label}: got {got!r}, expected {want!r}")


# No FILE: the notice first, before a byte is typed, then the check of what was typed.
out, err, status, before = at_terminal([], typed)
check("no FILE at a terminal: standard error before typing", before, notice)
check("no FILE at a terminal: standard error", err, notice)
check("no FILE at a terminal: standard output", out, expected)
check("no FILE at a terminal: status", status, 2)
# Options do not change that; the listings still come on standard output.
out, err, status, _ = at_terminal(["-q", "--modern"], typed)
check("-q --modern at a terminal: standard error", err, notice)
check("-q --modern at a terminal: status", status, 2)
out, err, status, _ = at_terminal(["--format=gnu"], typed)
check("--format=gnu at a terminal: standard error", err, notice)
check("--format=gnu at a terminal: standard output", out.split(b"\n")[0],
      b"<stdin>:2:11: error: Assignment instead of equals in conditional, line 2. [assignment-in-condition]")

# A FILE, --help, --version: nothing is read from the terminal, nothing is said.
out, err, status, _ = at_terminal(["examples/clean.c"])
check("a FILE at a terminal: standard error", err, b"")
check("a FILE at a terminal: standard output", out, b"examples/clean.c:  OK\n\n")
for option in ("--help", "--version"):
    out, err, status, _ = at_terminal([option])
    check(f"{option} at a terminal: standard error", err, b"")
    check(f"{option} at a terminal: status", status, 0)

# Standard input not a terminal: a pipe, /dev/null, a file; standard output a terminal
# too. Standard error stays empty, the output is the one above.
def not_terminal(label, stdin, want_out, stdout=subprocess.PIPE):
    if stdin is subprocess.PIPE:
        p = subprocess.run([nestcheck], input=typed, stdout=stdout, stderr=subprocess.PIPE, timeout=30)
    else:
        p = subprocess.run([nestcheck], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE, timeout=30)
    check(f"{label}: standard error", p.stderr, b"")
    if want_out is not None:
        check(f"{label}: standard output", p.stdout, want_out)

not_terminal("a pipe", subprocess.PIPE, expected)
with open(os.devnull, "rb") as null:
    not_terminal("/dev/null", null, b" OK\n\n")
with tempfile.TemporaryFile() as f:
    f.write(typed)
    f.seek(0)
    not_terminal("a file", f, expected)
master, slave = pty.openpty()
not_terminal("a pipe with standard output a terminal", subprocess.PIPE, None, stdout=slave)
os.close(slave)
os.close(master)

for p in problems:
    print(p)
print(f"{len(problems)} problems")
sys.exit(1 if problems else 0)
PY
pass
