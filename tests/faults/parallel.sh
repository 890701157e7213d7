#!/usr/bin/env bash
# A tree of files checked on worker threads: on all processors, on two, and on one
# (taskset -c 0, which checks one file after another), the output and the status are
# the same, byte for byte. The tree holds missing names, directories, empty and large
# files, a report large enough to stream, and the same name many times; then a stack
# overflow in the middle (nothing after it), and output that cannot be written.
# One name, and any list on one processor, start no threads at all.
#   parallel.sh NESTCHECK
set -u
nc=${1:?usage: parallel.sh NESTCHECK}
case $nc in /*) ;; *) nc=$PWD/$nc ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! command -v taskset >/dev/null 2>&1 || ! taskset -c 0 true 2>/dev/null; then
    echo "SKIP parallel: taskset cannot pin to processor 0 here"
    exit 0
fi
cpus=$(taskset -pc $$ | sed 's/.*: //')
first_two=$(echo "$cpus" | awk -F'[,-]' '{ print $1 "," ($2 != "" ? $2 : $1) }')

# 1,500 files in 30 directories: clean, faulty, empty, a few of 300 KB.
mkdir -p src
for ((j = 0; j < 3000; j++)); do printf 'int f%d(void)\n{\n\treturn %d;\n}\n' "$j" "$j"; done >large.c
names=()
for ((i = 0; i < 1500; i++)); do
    d=src/d$((i % 30))
    mkdir -p "$d"
    f=$d/f$i.c
    case $((i % 50)) in
    7) : >"$f" ;;
    13) cp large.c "$f" ;;
    21) printf 'void g(void)\n{\n\tif (a = b)\n\t\tc();\n}\n' >"$f" ;;
    33) printf 'x;\n}\n' >"$f" ;;
    41) printf 'void h(void)\n{\n\tfoo(;\n' >"$f" ;;
    *) printf 'int v%d;\n\nint main(void)\n{\n\treturn 0;\n}\n' "$i" >"$f" ;;
    esac
    names+=("$f")
    ((i % 97 == 5)) && names+=("src/missing$i.c")
    ((i % 211 == 9)) && names+=("src/d$((i % 30))")
    ((i % 149 == 3)) && names+=("src/d0/f0.c" "src/d0/f0.c")
done
# Deep nesting and a diagnostic on every line: with -v, a report of about 4 MB.
{
    printf 'void f(void)\n{\n'
    for ((i = 1; i <= 12; i++)); do printf '%*sif (a) {\n' "$i" '' | tr ' ' '\t'; done
    for ((i = 0; i < 3000; i++)); do printf '\t\t\t\t\t\t\t\t\t\t\t\t\tif (a = b) x;\n'; done
} >loud.c
names=("${names[@]:0:700}" loud.c "${names[@]:700}")
printf 'void f(void)\n{\n%s\n}\n' "$(printf '(%.0s' $(seq 70))" >deep.c

# Runs the list under a processor mask: output in NAME.out, status in NAME.status.
run_on() {  # name mask args...
    local name=$1 mask=$2
    shift 2
    timeout 120 taskset -c "$mask" "$nc" "$@" >"$name.out" 2>"$name.err"
    echo $? >"$name.status"
}

compare() {  # what args...
    local what=$1
    shift
    run_on one 0 "$@"
    run_on two "$first_two" "$@"
    run_on all "$cpus" "$@"
    for m in two all; do
        # Standard error holds the same lines too: those that say a name is a directory.
        if ! cmp -s one.out $m.out || [ "$(cat one.status)" != "$(cat $m.status)" ] || ! cmp -s one.err $m.err; then
            fail "$what: on $m processors, status $(cat $m.status), on one $(cat one.status); first difference:"
            cmp one.out $m.out | head -1
            head -3 $m.err
            return
        fi
    done
    echo "ok: $what: $(wc -l <one.out) lines, status $(cat one.status), the same on one, two and all processors"
}

compare "the tree" "${names[@]}"
compare "the tree, -q" -q "${names[@]}"
compare "the tree, -v" -v "${names[@]}"
compare "the tree, --format=sarif" --format=sarif "${names[@]}"
compare "the tree, --format=gnu -q" --format=gnu -q "${names[@]}"
compare "the tree, --modern" --modern "${names[@]}"
compare "the same file 3000 times" $(for ((i = 0; i < 3000; i++)); do echo src/d5/f5.c; done)

# An overflow in the middle: the run stops there with status 3, and no later name appears.
with_overflow=("${names[@]:0:900}" deep.c "${names[@]:900}" last.c)
printf 'int last;\n' >last.c
compare "an overflow in the middle" "${with_overflow[@]}"
if [ "$(cat all.status)" != 3 ] || grep -q 'last\.c' all.out || ! tail -n 1 all.out | grep -q 'stack overflow'; then
    fail "an overflow in the middle: status $(cat all.status), last line: $(tail -n 1 all.out)"
fi

# Output that cannot be written: status 2 at once, and one line on standard error.
for target in /dev/full closed pipe; do
    case $target in
    /dev/full) timeout 60 "$nc" "${names[@]}" >/dev/full 2>err; s=$? reason="No space left on device" ;;
    closed) timeout 60 "$nc" "${names[@]}" >&- 2>err; s=$? reason="Bad file descriptor" ;;
    pipe) timeout 60 "$nc" -v "${names[@]}" 2>err | head -c 1000 >/dev/null; s=${PIPESTATUS[0]} reason="Broken pipe" ;;
    esac
    # The lines that name a directory come before the failure, while output could be written.
    if [ "$s" != 2 ] || [ "$(grep -v ' is a directory: --recursive ' err)" != "nestcheck: standard output: write error: $reason" ]; then
        fail "output to $target: status $s (expected 2)"
        head -3 err
    else
        echo "ok: output to $target: status 2"
    fi
done

# A reader that leaves while the run is long in checking: the run finds out at its next
# write, which comes while the files last (output does not wait in the buffer for long),
# and stops there: of 1,000 names of a 10 MB file, most are never opened, and those opened
# after the failed write are about one per worker at most.
if command -v strace >/dev/null 2>&1 && strace -o /dev/null true 2>/dev/null; then
    for ((i = 0; i < 35; i++)); do cat large.c; done >big.c
    big=()
    for ((i = 0; i < 1000; i++)); do big+=(big.c); done
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 120 \
        strace -f -e trace=openat,write -o trace "$nc" "${big[@]}" 2>/dev/null | head -c 1 >/dev/null
    s=${PIPESTATUS[0]}
    after=$(awk '/write\(1, .*EPIPE/ { failed = 1 } failed && /openat\(.*"big\.c"/ { n++ } END { print n + 0 }' trace)
    opened=$(grep -c 'openat(.*"big\.c"' trace)
    limit=$((2 * $(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | awk -F- '{ n += ($2 == "" ? 1 : $2 - $1 + 1) } END { print n }') + 4))
    if [ "$s" != 2 ] || ! grep -q 'EPIPE' trace || [ "$after" -gt "$limit" ] || [ "$opened" -gt 500 ]; then
        fail "a reader that leaves: status $s, $opened of 1000 files opened, $after after the failed write (at most $limit)"
    else
        echo "ok: a reader that leaves: status 2, $opened of 1000 files opened, $after after the failed write"
    fi
else
    echo "skipped: a reader that leaves (strace not usable here)"
fi

# No threads where they cannot pay: one name, or any list on one processor.
if command -v strace >/dev/null 2>&1 && strace -o /dev/null true 2>/dev/null; then
    threads_of() { strace -f -e trace=clone,clone3 -o trace "$@" >/dev/null 2>&1; grep -c 'clone' trace; }
    n=$(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" threads_of "$nc" src/d0/f0.c)
    [ "$n" = 0 ] && echo "ok: one name, no thread" || fail "one name: $n threads started"
    n=$(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" threads_of taskset -c 0 "$nc" "${names[@]}")
    [ "$n" = 0 ] && echo "ok: the tree on one processor, no thread" || fail "the tree on one processor: $n threads started"
    if [ "$first_two" != "${first_two%,*},${first_two%,*}" ]; then
        n=$(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" threads_of taskset -c "$first_two" "$nc" "${names[@]}")
        [ "$n" -ge 1 ] && echo "ok: the tree on two processors, $n threads" || fail "the tree on two processors: no thread started"
    fi
else
    echo "skipped: thread counts (strace not usable here)"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
