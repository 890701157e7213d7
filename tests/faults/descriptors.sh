#!/usr/bin/env bash
# Few descriptors: under every `ulimit -n` from 5 to 64 (in steps), 2,000 readable files
# checked on all processors give the output, status and standard error of the run on one
# processor, which needs one descriptor at a time. No readable file may become "Can't
# access" for want of a descriptor.
#   descriptors.sh NESTCHECK
set -u
nc=${1:?usage: descriptors.sh NESTCHECK}
case $nc in /*) ;; *) nc=$PWD/$nc ;; esac
command -v taskset >/dev/null || { echo "SKIP descriptors: taskset is not installed (util-linux)"; exit 0; }
# A sanitized build (told by the terabytes of address space it reserves) opens pipes of
# its own for its checks, and reports falsely where there are no descriptors for them.
if ! (ulimit -v 200000 && "$nc" /dev/null >/dev/null 2>&1); then
    echo "SKIP descriptors: a sanitized build needs descriptors of its own"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir tree
for i in $(seq 2000); do
    case $((i % 7)) in
    0) printf 'int f(void)\n{\n    if (a = b) g();\n}\n' ;;
    *) printf 'int v%d;\n' "$i" ;;
    esac >"tree/$i.c"
done
failures=0
all=$(taskset -p $$ | sed 's/.*: //')
for n in 5 6 7 8 10 12 16 24 32 48 64; do
    (ulimit -n "$n" && cd tree && exec taskset -c 0 "$nc" *.c) >one.out 2>one.err
    one=$?
    (ulimit -n "$n" && cd tree && exec taskset "$all" "$nc" *.c) >all.out 2>all.err
    every=$?
    if [ $one -ne $every ] || ! cmp -s one.out all.out || ! cmp -s one.err all.err; then
        echo "FAIL: ulimit -n $n: status $one on one processor, $every on all; $(grep -c "Can't access" all.out) can't-access lines"
        failures=$((failures + 1))
    elif grep -q "Can't access" all.out; then
        echo "FAIL: ulimit -n $n: readable files reported as not accessible"
        failures=$((failures + 1))
    else
        echo "ok: ulimit -n $n: the same output as on one processor"
    fi
done
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "PASS descriptors"
