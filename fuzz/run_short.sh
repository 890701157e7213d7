#!/usr/bin/env bash
# Builds the property fuzzer with clang into its own build directory, seeds it from the
# golden cases and runs it for a short, fixed-seed session; then the same for the
# language server's fuzzer, seeded with recorded client sessions. Exits non-zero on any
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
# The language server's fuzzer exists only in a build that has the server.
targets=(nestcheck_fuzz)
with_lsp=0
if grep -qs "/nestcheck_lsp_fuzz.dir" "$build/CMakeFiles/TargetDirectories.txt"; then
    targets+=(nestcheck_lsp_fuzz)
    with_lsp=1
fi
cmake --build "$build" --target "${targets[@]}" || exit 1

# run_fuzzer NAME PROGRAM SEEDS: a fixed-seed session of SECONDS; non-zero on a finding.
run_fuzzer() {
    local name=$1 program=$2 seeds=$3
    local corpus=$build/fuzz-corpus-short-$name artifacts=$build/fuzz-artifacts-short-$name
    rm -rf "$corpus" "$artifacts"
    mkdir -p "$corpus" "$artifacts"
    # The new corpus comes first: libFuzzer writes what it finds there, the seeds stay as made.
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
    "$program" -seed=1 -max_total_time="$seconds" -max_len=8192 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "$seeds"
    local rc=$?
    local findings
    findings=$(find "$artifacts" -type f | wc -l)
    if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
        echo "run_short.sh: FAILED: $name fuzzer exit status $rc, $findings finding(s) in $artifacts"
        find "$artifacts" -type f -print
        return 1
    fi
    echo "run_short.sh: $name: no finding in $seconds s"
}

seeds=$build/fuzz-seeds
lsp_seeds=$build/fuzz-seeds-lsp
rm -rf "$seeds" "$lsp_seeds"
"$here/make_seeds.sh" "$seeds" || exit 1
[ $with_lsp -eq 0 ] || python3 "$here/make_lsp_seeds.py" "$lsp_seeds" || exit 1

status=0
run_fuzzer checker "$build/fuzz/nestcheck_fuzz" "$seeds" || status=1
if [ $with_lsp -eq 1 ]; then
    run_fuzzer lsp "$build/fuzz/nestcheck_lsp_fuzz" "$lsp_seeds" || status=1
else
    echo "run_short.sh: SKIPPED the language server's fuzzer: no language server in this build (nlohmann-json3-dev)"
fi
[ $status -eq 0 ] && echo "run_short.sh: passed: no finding in $seconds s"
exit $status
