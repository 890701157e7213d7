#!/usr/bin/env bash
# Many files under address-space limits from 8 MB to 1 GB: wherever the run on one
# processor completes, the run on all processors completes too, with the same output,
# status and standard error (its threads must fit the limit, or not be started).
#   memory_parallel.sh NESTCHECK
set -u
nc=${1:?usage: memory_parallel.sh NESTCHECK}
case $nc in /*) ;; *) nc=$PWD/$nc ;; esac
command -v taskset >/dev/null || { echo "SKIP memory_parallel: taskset is not installed (util-linux)"; exit 0; }
if ! (ulimit -v 200000 && "$nc" /dev/null >/dev/null 2>&1); then
    echo "SKIP memory_parallel: the program does not run under a memory limit here (a sanitized build?)"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir tree
# 1,500 files of 2 to 40 KB, some with messages.
for i in $(seq 1500); do
    for j in $(seq $((i % 20 + 1))); do
        printf 'static int f%d_%d(int a)\n{\n\tif (a) {\n\t\treturn g(a[%d]);\n\t}\n' "$i" "$j" "$j"
        [ $((i % 9)) -eq 0 ] && printf '\tif (a = 1) x();\n'
        printf '\treturn 0;\n}\n'
    done >"tree/$i.c"
done
all=$(taskset -p $$ | sed 's/.*: //')
failures=0 compared=0
for kb in 8000 12000 16000 24000 32000 48000 64000 80000 100000 120000 160000 200000 300000 400000 600000 800000 1048576; do
    (ulimit -v "$kb" && cd tree && exec taskset -c 0 "$nc" *.c) >one.out 2>one.err
    one=$?
    if grep -q "out of memory" one.err || [ $one -gt 3 ]; then
        echo "ok: ${kb} KB: too little for the run on one processor (status $one)"
        continue
    fi
    (ulimit -v "$kb" && cd tree && exec taskset "$all" "$nc" *.c) >all.out 2>all.err
    every=$?
    compared=$((compared + 1))
    if [ $one -ne $every ] || ! cmp -s one.out all.out || ! cmp -s one.err all.err; then
        echo "FAIL: ${kb} KB: status $one on one processor, $every on all; $(wc -c <all.out) of $(wc -c <one.out) bytes; $(head -c 200 all.err)"
        failures=$((failures + 1))
    else
        echo "ok: ${kb} KB: the same output as on one processor"
    fi
done
[ "$compared" -gt 0 ] || { echo "FAIL: no limit let the run on one processor complete"; exit 1; }
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "PASS memory_parallel"
