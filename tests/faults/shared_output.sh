#!/usr/bin/env bash
# One standard output shared by several processes, as under `xargs -P`: no process may cut
# another's lines. Through a pipe, each report that fits in PIPE_BUF arrives whole and
# every line of a larger one arrives whole; into a shared regular file, every report
# arrives whole. Each process writes well over the 64 KiB output buffer, so that writes
# happen while the others write too.
#   shared_output.sh NESTCHECK
set -u
nc=${1:?usage: shared_output.sh NESTCHECK}
case $nc in /*) ;; *) nc=$PWD/$nc ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# Small reports (about 200 bytes): three messages and a summary each.
mkdir small
for i in $(seq 1 2400); do
    printf 'int f(void)\n{\n\tx;\n}\n}\n)\n]\n' >"small/file_number_$i.c"
done
# Reports larger than PIPE_BUF: names of about 1000 bytes, and nine errors, nine
# warnings and both notices in each file.
long=$(printf 'd%.0s' $(seq 1 240))
deep="$long/$long/$long/$long"
mkdir -p "large/$deep"
for i in $(seq 1 64); do
    for _ in $(seq 1 12); do printf '}\n"\n'; done >"large/$deep/f$i.c"
done

find small -name '*.c' | sort >small.list
find large -name '*.c' | sort >large.list

# The reports as NUL-separated records, sorted; a report ends with an empty line.
reports() { awk 'BEGIN { RS = ""; ORS = "\0" } { print }' "$1" | sort -z; }
lines() { sort "$1"; }

compare() {  # compare WHAT HOW EXPECTED ACTUAL
    local what=$1 how=$2
    if cmp -s <("$how" "$3") <("$how" "$4"); then
        echo "ok: $what"
    else
        local broken
        broken=$(comm -13 <(lines "$3" | uniq) <(lines "$4" | uniq) | wc -l)
        echo "FAIL: $what: $broken line(s) that no process wrote"
        comm -13 <(lines "$3" | uniq) <(lines "$4" | uniq) | head -3 | cut -c 1-160
        failures=$((failures + 1))
    fi
}

xargs -a small.list "$nc" >small.expected
xargs -a large.list "$nc" >large.expected
[ "$(wc -c <large.expected)" -gt $((64 * 4096)) ] || { echo "FAIL: the large reports are too small"; exit 1; }

for round in 1 2 3; do
    # 8 processes of 300 files each, about 60 KB of reports apiece.
    timeout 120 xargs -a small.list -n 300 -P 8 "$nc" | cat >small.pipe
    compare "small reports through a pipe, round $round: each report whole" reports small.expected small.pipe
    timeout 120 xargs -a small.list -n 300 -P 8 "$nc" >small.file
    compare "small reports into one file, round $round: each report whole" reports small.expected small.file
    timeout 120 xargs -a large.list -n 8 -P 8 "$nc" | cat >large.pipe
    compare "reports larger than PIPE_BUF through a pipe, round $round: each line whole" lines large.expected large.pipe
done

# The writes themselves: through a pipe none exceeds PIPE_BUF, and every one ends at a
# line end. (The leak checker of a sanitized build cannot run under strace.)
if command -v strace >/dev/null 2>&1 && strace -o /dev/null true 2>/dev/null; then
    pipe_buf=$(getconf PIPE_BUF /)
    # A log per thread (-ff): with one log, a write under way when another thread ends
    # would be shown in two pieces.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -ff -e trace=write -s 100000 -o trace xargs -a large.list "$nc" | cat >/dev/null
    cat trace.* | grep -E '^write\(1, ' >writes
    total=$(wc -l <writes)
    over=$(awk -v max="$pipe_buf" '$NF > max' writes | wc -l)
    cut=$(grep -cvE '\\n", [0-9]+\) = [0-9]+$' writes)
    if [ "$total" -eq 0 ] || [ "$over" -ne 0 ] || [ "$cut" -ne 0 ]; then
        echo "FAIL: through a pipe: of $total writes, $over larger than $pipe_buf bytes, $cut not ending a line"
        failures=$((failures + 1))
    else
        echo "ok: through a pipe: $total writes, each at a line end and none larger than $pipe_buf bytes"
    fi
else
    echo "skipped: write sizes (strace not usable here)"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
