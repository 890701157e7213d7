#!/usr/bin/env bash
# Standard output a non-blocking pipe whose reader is slow: the program waits until the
# pipe takes more, and every byte arrives (about 3 MB, many times what the pipe holds).
#   slow_output.sh NESTCHECK
set -u
nc=${1:?usage: slow_output.sh NESTCHECK}
case $nc in /*) ;; *) nc=$PWD/$nc ;; esac
command -v python3 >/dev/null 2>&1 || { echo "SKIP slow_output: no python3"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

for i in $(seq 1 2000); do printf 'int f(void)\n{\n\tx;\n}\n}\n)\n]\n' >"f$i.c"; done
names=()
for _ in 1 2 3 4 5 6; do for i in $(seq 1 2000); do names+=("f$i.c"); done; done
"$nc" "${names[@]}" >expected
expected_status=$?

timeout 120 python3 - "$nc" "${names[@]}" >actual <<'PY'
import fcntl, os, subprocess, sys, time
read_end, write_end = os.pipe()
flags = fcntl.fcntl(write_end, fcntl.F_GETFL)
fcntl.fcntl(write_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
child = subprocess.Popen(sys.argv[1:], stdout=write_end)
os.close(write_end)
out = sys.stdout.buffer
while True:
    time.sleep(0.0002)  # slower than the program writes
    data = os.read(read_end, 4096)
    if not data:
        break
    out.write(data)
out.flush()
sys.exit(child.wait())
PY
status=$?
if [ "$status" -ne "$expected_status" ] || ! cmp -s expected actual; then
    echo "FAIL: slow non-blocking pipe: status $status (expected $expected_status), $(wc -c <actual) of $(wc -c <expected) bytes"
    exit 1
fi
echo "ok: slow non-blocking pipe: all $(wc -c <actual) bytes, status $status"
