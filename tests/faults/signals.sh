#!/usr/bin/env bash
# A signal that asks the program to stop (SIGTERM, SIGINT, SIGHUP): the reports finished
# are written whole, the one under way is not, and the program dies by that signal. The
# run is caught where it waits for good: in the open of a FIFO that has no writer, in the
# read of one whose writer sends nothing more, and (on worker threads) with a worker in
# such an open. The signal is sent once the program is seen waiting there (its threads'
# wchan in /proc), so nothing depends on timing. A signal ignored at the start stays
# ignored.
#   signals.sh NESTCHECK
set -u
nc=${1:?usage: signals.sh NESTCHECK}
case $nc in /*) ;; *) nc=$PWD/$nc ;; esac
command -v python3 >/dev/null || { echo "SKIP signals: python3 is not installed"; exit 0; }
command -v taskset >/dev/null || { echo "SKIP signals: taskset is not installed (util-linux)"; exit 0; }
[ -r /proc/self/wchan ] || { echo "SKIP signals: /proc/PID/wchan cannot be read here"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
exec python3 - "$nc" <<'PY'
import glob, os, signal, subprocess, sys, time

nc = sys.argv[1]
failures = 0
printf = lambda name, text: open(name, "w").write(text)
printf("1.c", "int a;\n")
printf("2.c", "}\n")
printf("3.c", "if (a = b) x;\n")
os.mkfifo("f")
os.mkdir("tree")
names = []
for i in range(3000):
    names.append("tree/%04d.c" % i)
    printf(names[-1], "}\n" if i % 5 == 0 else "int v%d;\n" % i)


def output_of(args):
    return subprocess.run(["taskset", "-c", "0", nc] + args, stdout=subprocess.PIPE).stdout


def waits_in(pid, places):
    """True once a thread of pid waits in one of the kernel functions named."""
    for path in glob.glob("/proc/%d/task/*/wchan" % pid):
        try:
            if any(p in open(path).read() for p in places):
                return True
        except OSError:
            pass
    return False


def wait_until(condition, what):
    deadline = time.monotonic() + 60  # a guard against a hang only
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("never seen: " + what)
        time.sleep(0.01)


OPEN = ("wait_for_partner", "fifo_open")
READ = ("pipe_read", "pipe_wait", "anon_pipe_read")


def case(name, args, mask, sig, wait_for, want, writer=None, ignore=None, out_size=None, stdin=None):
    global failures
    with open("out", "wb") as out:
        pre = (lambda: signal.signal(ignore, signal.SIG_IGN)) if ignore else None
        proc = subprocess.Popen(["taskset", "-c", mask, nc] + args, stdin=stdin, stdout=out,
                                stderr=subprocess.PIPE, preexec_fn=pre)
    try:
        wait_until(lambda: waits_in(proc.pid, wait_for), "the program waiting in %s" % (wait_for,))
        if out_size is not None:
            wait_until(lambda: os.path.getsize("out") >= out_size, "the reports before the FIFO written")
        if ignore:
            proc.send_signal(ignore)  # ignored: the program goes on waiting
        proc.send_signal(sig)
        _, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        if writer is not None:
            os.close(writer)
    got = open("out", "rb").read()
    problems = []
    if proc.returncode != -sig:
        problems.append("status %s, not death by signal %d" % (proc.returncode, sig))
    if got != want:
        problems.append("%d bytes written, %d wanted (the reports finished before the stop)" % (len(got), len(want)))
    if err:
        problems.append("standard error: %r" % err[:200])
    if problems:
        print("FAIL: %s: %s" % (name, "; ".join(problems)))
        failures += 1
    else:
        print("ok: %s" % name)


finished = output_of(["1.c", "2.c", "3.c"])
for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    case("one processor, %s in the open of a FIFO" % sig.name, ["1.c", "2.c", "3.c", "f", "1.c"], "0",
         sig, OPEN, finished)
# A writer that sends half a file and then nothing: the read waits; that report is dropped.
for sig in (signal.SIGTERM, signal.SIGINT):
    w = os.open("f", os.O_RDWR)
    os.write(w, b"int f(void)\n{\n    if (x) {\n")
    case("one processor, %s in the read of a FIFO" % sig.name, ["1.c", "2.c", "3.c", "f"], "0", sig, READ,
         finished, writer=w)
# Standard input from such a FIFO: its report is the one under way, and is dropped.
w = os.open("f", os.O_RDWR)
os.write(w, b"int f(void)\n{\n")
stdin = os.open("f", os.O_RDONLY)
case("standard input cut short by SIGTERM", [], "0", signal.SIGTERM, READ, b"", writer=w, stdin=stdin)
os.close(stdin)
case("SIGHUP ignored at the start stays ignored; SIGTERM then stops", ["1.c", "2.c", "3.c", "f"], "0",
     signal.SIGTERM, OPEN, finished, ignore=signal.SIGHUP)
# On worker threads: a worker waits in the open of the FIFO; the reports before it are
# finished, the ones after it are not written, and the waiting worker does not keep the
# program alive.
mask = ",".join(str(c) for c in sorted(os.sched_getaffinity(0)))
before = output_of(names)
if len(os.sched_getaffinity(0)) > 1:
    case("all processors, SIGTERM with a worker in the open of a FIFO", names + ["f"] + names[:10], mask,
         signal.SIGTERM, OPEN, before, out_size=len(before))
else:
    print("SKIP workers: one processor only, no worker threads to stop")

sys.exit(1 if failures else 0)
PY
