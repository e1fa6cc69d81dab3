#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and
# runs each on its corpus under fuzz/corpus/<target>/ for SECONDS seconds
# (default 30). New interesting inputs are kept in a scratch directory, not in
# the repository's corpus. Usage: scripts/fuzz.sh [SECONDS] [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
need=()
command -v clang++ >/dev/null 2>&1 || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
if [ ${#need[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHAPSHARE_FUZZ=ON \
    -DHAPSHARE_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
for target in "${targets[@]}"; do
    corpus=$PWD/fuzz/corpus/${target#fuzz_}
    scratch=$PWD/build-fuzz/new-corpus/${target#fuzz_}
    mkdir -p "$scratch"
    echo "== $target: ${seconds}s on $corpus"
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "build-fuzz/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=4096 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix=$PWD/build-fuzz/ "$scratch" "$corpus" 2>&1 |
        grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|Done|crash' || true
    if ls build-fuzz/crash-* build-fuzz/leak-* build-fuzz/timeout-* build-fuzz/oom-* >/dev/null 2>&1; then
        echo "fuzzing found a problem in $target" >&2
        exit 1
    fi
done
