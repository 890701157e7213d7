#!/usr/bin/env bash
# The real program under every address-space limit from too little to start to plenty,
# in 20 KB steps, on large files checked in segments (whose workers need threads and
# buffers) and a small one: each run either gives the output of an unlimited run, or
# stops with status 2, the line "nestcheck: out of memory" and a beginning of that output.
# Never an abort or a death by signal; a worker that cannot start leaves its input to be
# checked in one piece.
#   memory_limits.sh NESTCHECK [FROM_KB TO_KB]
set -u
nc=${1:?usage: memory_limits.sh NESTCHECK [FROM_KB TO_KB]}
from=${2:-2000}
to=${3:-60000}
case $nc in /*) ;; *) nc=$PWD/$nc ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

for i in $(seq 1 6400); do
    printf 'int f%d(int a)\n{\n\tif (a) {\n\t\treturn g(a[1]);\n\t}\n\treturn 0;\n}\n' "$i"
done >big.c
printf 'x;\n}\n' >bad.c
"$nc" big.c bad.c big.c >expected 2>/dev/null
expected_status=$?

# A sanitized build reserves far more address space than any of these limits.
if ! (ulimit -v 200000 && "$nc" bad.c >/dev/null 2>&1; [ $? -eq 2 ]); then
    echo "SKIP memory_limits: the program does not run under a memory limit here (a sanitized build?)"
    exit 0
fi

# One line per limit: the limit and what happened.
check_limit() {
    local kb=$1 status
    (ulimit -v "$kb" && exec "$nc" big.c bad.c big.c) >"out.$kb" 2>"err.$kb"
    status=$?
    if [ "$status" -eq "$expected_status" ] && cmp -s expected "out.$kb" && [ ! -s "err.$kb" ]; then
        echo "$kb full"
    elif [ "$status" -eq 2 ] && [ "$(cat "err.$kb")" = "nestcheck: out of memory" ] &&
        cmp -s "out.$kb" <(head -c "$(wc -c <"out.$kb")" expected); then
        echo "$kb out_of_memory"
    elif [ "$status" -eq 127 ]; then
        echo "$kb not_loaded"  # the system could not even load the program
    else
        echo "$kb FAIL status $status, $(wc -c <"out.$kb") bytes out: $(head -c 120 "err.$kb" | tr '\n' ' ')"
    fi
    rm -f "out.$kb" "err.$kb"
}
export -f check_limit
export nc expected_status

seq "$from" 20 "$to" | xargs -P 4 -I{} bash -c 'check_limit {}' | sort -n >results
failures=$(grep -c FAIL results)
grep FAIL results | head -10
# Not loading is the system's business, but only below every limit that let the program run.
first_run=$(awk '$2 != "not_loaded" { print $1; exit }' results)
late=$(awk -v first="${first_run:-0}" '$2 == "not_loaded" && $1 > first' results | wc -l)
if [ "$late" -ne 0 ]; then
    echo "FAIL: $late limits above $first_run KB where the program did not load"
    failures=$((failures + 1))
fi
echo "limits $from to $to KB: $(grep -c ' full$' results) full output, $(grep -c out_of_memory results) out of memory, $(grep -c not_loaded results) not loaded"
[ "$(grep -c ' full$' results)" -gt 0 ] || { echo "FAIL: no limit let the run finish"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "ok: every limit gives the whole output or status 2 and the reason"
