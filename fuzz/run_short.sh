#!/usr/bin/env bash
# Builds the property fuzzer with clang into its own build directory, seeds it from the
# golden cases and runs it for a short, fixed-seed session. Exits non-zero on any
# finding (a crash, a sanitizer report or a failed property); exits 0 with a message
# when clang with libFuzzer is not available.
#   fuzz/run_short.sh [SECONDS]        (default 60; env BUILD_DIR, JOBS)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
seconds=${1:-60}
build=${BUILD_DIR:-$root/build-fuzz}
cxx=${FUZZ_CXX:-clang++}

if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "run_short.sh: SKIPPED: $cxx not found (the fuzzer needs clang with libFuzzer)"
    exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
    echo "run_short.sh: SKIPPED: $cxx cannot link -fsanitize=fuzzer,address,undefined (no libFuzzer)"
    exit 0
fi

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_BUILD_TYPE=Release -DNESTCHECK_FUZZ=ON -DNESTCHECK_TESTS=OFF || exit 1
fi
cmake --build "$build" --target nestcheck_fuzz || exit 1

seeds=$build/fuzz-seeds
corpus=$build/fuzz-corpus-short
artifacts=$build/fuzz-artifacts-short
rm -rf "$seeds" "$corpus" "$artifacts"
mkdir -p "$corpus" "$artifacts"
"$here/make_seeds.sh" "$seeds" || exit 1

# The new corpus comes first: libFuzzer writes what it finds there, the seeds stay as made.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
"$build/fuzz/nestcheck_fuzz" -seed=1 -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$seeds"
rc=$?

findings=$(find "$artifacts" -type f | wc -l)
if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "run_short.sh: FAILED: fuzzer exit status $rc, $findings finding(s) in $artifacts"
    find "$artifacts" -type f -print
    exit 1
fi
echo "run_short.sh: passed: no finding in $seconds s"
