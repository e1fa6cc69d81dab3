#!/usr/bin/env bash
# Installs what the build needs (when missing), configures and builds into
# build/. Safe to run again: it only does what is not done yet.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
[ -f /usr/include/htslib/vcf.h ] || need+=(libhts-dev)
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
command -v rsvg-convert >/dev/null 2>&1 || need+=(librsvg2-bin)  # the plot tests render SVG to PNG
if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages: ${need[*]} (install them with: sudo apt-get install -y ${need[*]})" >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

jobs=${HAPSHARE_JOBS:-$(nproc 2>/dev/null || echo 2)}  # HAPSHARE_JOBS caps the build on a shared machine
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
