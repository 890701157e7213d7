#!/usr/bin/env bash
# Standard output that cannot be written: a full device, a closed descriptor, a pipe
# whose reader goes away early, and a file-size limit; also while the input is endless,
# and in every format. Every run must end with status 2 (not success, not death by a
# signal), say once on standard error which output failed and why, end by itself, and
# give up after the first failed write instead of trying again and again.
#   output_failure.sh NESTCHECK
set -u
nc=${1:?usage: output_failure.sh NESTCHECK}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect_status() {  # what expected actual stderr-file [reason]
    local what=$1 expected=$2 actual=$3 errfile=$4 reason=${5:-}
    if [ "$actual" -eq 124 ]; then
        echo "FAIL: $what: did not end within the time limit"
        failures=$((failures + 1))
    elif [ "$actual" -ne "$expected" ]; then
        echo "FAIL: $what: status $actual, expected $expected"
        failures=$((failures + 1))
    elif [ -n "$reason" ] && [ "$(cat "$errfile")" != "nestcheck: standard output: write error: $reason" ]; then
        echo "FAIL: $what: standard error is not the one line naming the output and '$reason':"
        head -5 "$errfile"
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}

printf 'int main(void) {\n    return 0;\n}\n' >"$work/clean.c"
printf '}\n' >"$work/bad.c"
# Enough output (about 250 KB) to fill every buffer and pipe several times over.
many=()
for _ in $(seq 1 3000); do many+=("$work/bad.c"); done

timeout 60 "$nc" "$work/clean.c" >/dev/full 2>"$work/err"
expect_status "clean file, output to /dev/full" 2 $? "$work/err" "No space left on device"

timeout 60 "$nc" "${many[@]}" >/dev/full 2>"$work/err"
expect_status "3000 files, output to /dev/full" 2 $? "$work/err" "No space left on device"

timeout 60 "$nc" "$work/clean.c" >&- 2>"$work/err"
expect_status "clean file, standard output closed" 2 $? "$work/err" "Bad file descriptor"

printf 'x;\n' | timeout 60 "$nc" >&- 2>"$work/err"
expect_status "standard input, standard output closed" 2 $? "$work/err" "Bad file descriptor"

timeout 60 "$nc" "${many[@]}" >&- 2>"$work/err"
expect_status "3000 files, standard output closed" 2 $? "$work/err" "Bad file descriptor"

# The reader takes 100 bytes and leaves; later writes meet a pipe with no reader.
timeout 60 "$nc" "${many[@]}" 2>"$work/err" | head -c 100 >/dev/null
expect_status "3000 files, pipe closed early by its reader" 2 "${PIPESTATUS[0]}" "$work/err" "Broken pipe"

# The other formats say the same: gnu and SARIF, to a full device and to a closed output.
for format in gnu sarif; do
    timeout 60 "$nc" --format=$format "${many[@]}" >/dev/full 2>"$work/err"
    expect_status "--format=$format, output to /dev/full" 2 $? "$work/err" "No space left on device"
    timeout 60 "$nc" --format=$format "$work/bad.c" >&- 2>"$work/err"
    expect_status "--format=$format, standard output closed" 2 $? "$work/err" "Bad file descriptor"
done
timeout 60 "$nc" --help >/dev/full 2>"$work/err"
expect_status "--help, output to /dev/full" 2 $? "$work/err" "No space left on device"

# A file-size limit: the write that passes it fails like any other, with no death by
# SIGXFSZ, and nothing is written after it.
(ulimit -f 10 && timeout 60 "$nc" "${many[@]}" >"$work/limited" 2>"$work/err")
expect_status "3000 files, a file-size limit of 10 KB" 2 $? "$work/err" "File too large"
if [ "$(wc -c <"$work/limited")" -gt 10240 ]; then
    echo "FAIL: more than the file-size limit written"
    failures=$((failures + 1))
fi

# Endless input: the run stops soon after its output fails, instead of reading on.
timeout 60 "$nc" /dev/urandom >/dev/full 2>"$work/err"
expect_status "endless input, output to /dev/full" 2 $? "$work/err" "No space left on device"
timeout 60 "$nc" -v /dev/urandom 2>"$work/err" | head -c 100 >/dev/null
expect_status "endless input with -v, pipe closed early by its reader" 2 "${PIPESTATUS[0]}" "$work/err" "Broken pipe"

# No retry loop: exactly one write to the full device is attempted, however much
# output is pending. (The leak checker of a sanitized build cannot run under strace.)
if command -v strace >/dev/null 2>&1 && strace -o /dev/null true 2>/dev/null; then
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -f -e trace=write -o "$work/trace" "$nc" "${many[@]}" >/dev/full 2>/dev/null
    status=$?
    writes=$(grep -c '^[0-9]* *write(1,' "$work/trace")
    if [ "$status" -ne 2 ] || [ "$writes" -ne 1 ]; then
        echo "FAIL: failed writes are retried: $writes write calls to /dev/full (status $status)"
        failures=$((failures + 1))
    else
        echo "ok: one write attempt to /dev/full, then none"
    fi
    # And no block of input is read after the write that failed.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        timeout 60 strace -e trace=read,pread64,write -o "$work/trace" "$nc" /dev/urandom >/dev/full 2>/dev/null
    status=$?
    reads=$(awk '/write\(1,/ { failed = 1; next } failed && /read/ { n++ } END { print n + 0 }' "$work/trace")
    if [ "$status" -ne 2 ] || ! grep -q 'write(1,.*ENOSPC' "$work/trace" || [ "$reads" -gt 1 ]; then
        echo "FAIL: endless input to /dev/full: $reads reads after the failed write (status $status)"
        failures=$((failures + 1))
    else
        echo "ok: endless input to /dev/full: $reads reads after the failed write"
    fi
else
    # Told after the verdict: a SKIP line makes CTest report the test skipped.
    skipped="SKIP write_count: strace is not usable here, the write attempts were not counted"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
[ -z "${skipped:-}" ] || echo "$skipped"
