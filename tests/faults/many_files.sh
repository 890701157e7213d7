#!/usr/bin/env bash
# 50,000 file names on one command line: every one is checked in order with the right
# output, missing names get their line and the run goes on, and no descriptor is kept
# open after a file (the run has only 64 descriptors to work with).
#   many_files.sh NESTCHECK
set -u
nc=${1:?usage: many_files.sh NESTCHECK}
case $nc in /*) ;; *) nc=$PWD/$nc ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
count=50000
failures=0

# f<i>.c: clean, except every 7th with an unmatched brace on line 2; every 1000th
# name is not there at all.
names=()
: >expected
: >expected_clean
for ((i = 0; i < count; i++)); do
    name=f$i.c
    names+=("$name")
    if ((i % 1000 == 999)); then
        printf "%s: Can't access %s\n" "$nc" "$name" >>expected  # argument zero as given
    elif ((i % 7 == 3)); then
        printf 'x;\n}\n' >"$name"
        printf '%s: *Muddle detected at unmatched closing } line 2.\n%s: *Summary:\n\t1 too few opening braces.\n\n' \
            "$name" "$name" >>expected
    else
        printf 'int f(void) {\n    return 0;\n}\n' >"$name"
        printf '%s:  OK\n\n' "$name" >>expected
    fi
done

(ulimit -n 64 && timeout 120 "$nc" "${names[@]}" >actual 2>err)
status=$?
if [ "$status" -ne 2 ] || ! cmp -s expected actual || [ -s err ]; then
    echo "FAIL: $count names: status $status (expected 2); first difference:"
    cmp expected actual | head -1
    diff expected actual | head -10
    head -5 err
    failures=$((failures + 1))
else
    echo "ok: $count names, missing and faulty ones among them"
fi

# Only the clean files: status 0 after 50,000 opens and closes.
clean=()
for ((i = 0; i < count; i++)); do
    if ((i % 1000 != 999 && i % 7 != 3)); then
        clean+=("f$i.c")
        printf 'f%d.c:  OK\n\n' "$i" >>expected_clean
    fi
done
(ulimit -n 64 && timeout 120 "$nc" "${clean[@]}" >actual_clean 2>err)
status=$?
if [ "$status" -ne 0 ] || ! cmp -s expected_clean actual_clean; then
    echo "FAIL: ${#clean[@]} clean names: status $status (expected 0)"
    diff expected_clean actual_clean | head -10
    failures=$((failures + 1))
else
    echo "ok: ${#clean[@]} clean names, status 0"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
