#!/usr/bin/env bash
# Inputs that fail to read: standard input closed, standard input a directory, and
# standard input a socket reset part-way (its bytes first, then ECONNRESET). Standard
# output is what it always was, the status is 2, and standard error has one line that
# names the input and the system's reason.
#   read_errors.sh NESTCHECK
set -u
nc=${1:?usage: read_errors.sh NESTCHECK}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() {  # expect WHAT STATUS OUT-FILE ERR-FILE EXPECTED-OUT EXPECTED-ERR
    local what=$1 status=$2 out=$3 err=$4 want_out=$5 want_err=$6
    if [ "$status" -ne 2 ] || [ "$(cat "$out")" != "$want_out" ] || [ "$(cat "$err")" != "$want_err" ]; then
        echo "FAIL: $what: status $status, output:"
        head -5 "$out"
        echo "standard error:"
        head -5 "$err"
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}

timeout 60 "$nc" <&- >"$work/out" 2>"$work/err"
expect "standard input closed" $? "$work/out" "$work/err" " OK" \
    "nestcheck: standard input: read error: Bad file descriptor"

timeout 60 "$nc" </ >"$work/out" 2>"$work/err"
expect "standard input a directory" $? "$work/out" "$work/err" " OK" \
    "nestcheck: standard input: read error: Is a directory"

# A named directory keeps its can't-access line; one line on standard error names
# --recursive.
timeout 60 "$nc" / >"$work/out" 2>"$work/err"
expect "a named directory" $? "$work/out" "$work/err" "$nc: Can't access /" \
    "nestcheck: / is a directory: --recursive checks the C files under it"

if command -v python3 >/dev/null 2>&1; then
    timeout 60 python3 - "$nc" >"$work/out" 2>"$work/err" <<'PY'
import socket, struct, subprocess, sys, time
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(1)
client = socket.create_connection(server.getsockname())
peer, _ = server.accept()
peer.sendall(b"int main(void) {\n    return 0;\n")
time.sleep(0.2)
# An abortive close: the reader gets the bytes sent, then ECONNRESET.
peer.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
peer.close()
time.sleep(0.2)
run = subprocess.run([sys.argv[1]], stdin=client, stdout=sys.stdout, stderr=sys.stderr)
sys.exit(run.returncode)
PY
    expect "standard input reset part-way" $? "$work/out" "$work/err" \
        "$(printf '*Unclosed brak at EOF: } opened on line 1.\n*Summary:\n\t1 too few closing braces.')" \
        "nestcheck: standard input: read error: Connection reset by peer"
else
    echo "skipped: standard input reset part-way (no python3)"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
