#!/usr/bin/env bash
# Benchmarks at the scales S, L and XL. For each scale it generates the
# dataset with hapshare-simulate (segment length 4, 5% of genotypes missing:
# 4% wholly, 1% half; merging on), then
#   - times every stage in process (hapshare-stage-timing), at S and L beside
#     the straightforward sharing stage, with the ratio measured in that run;
#   - times the whole hapshare run (every stage, the files written) with its
#     peak memory;
#   - at L, times PLINK 1.9's within-family permutation test on the same
#     families (plink1.9 --file DIR/plink --qfam mperm=10000 --threads 1) and
#     prints the ratio of the two whole runs.
# Usage: bench/run-benchmarks.sh [S] [L] [XL]   (all three when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
need=()
command -v plink1.9 >/dev/null 2>&1 || need+=(plink1.9)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
cmake -S . -B build -DHAPSHARE_BENCH=ON >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target hapshare hapshare-simulate hapshare-stage-timing >/dev/null

scales=("$@")
[ ${#scales[@]} -gt 0 ] || scales=(S L XL)
root=$PWD
work=$root/build/bench-data
mkdir -p "$work"
common=(--seed 1 --segment-length 4 --missing 0.04 --half-missing 0.01 --effect-marker 5 --effect 0.1
        --merge --rare-cutoff 0.005)

whole_run() {  # prints "seconds peak-MB" of one hapshare run in $1
    (cd "$1" && /usr/bin/time -f "%e %M" -o ../whole-time.txt "$root/build/hapshare" </dev/null >/dev/null)
    awk '{ printf "%s %.1f\n", $1, $2 / 1024 }' "$1/../whole-time.txt"
}

for scale in "${scales[@]}"; do
    case $scale in
        S) shape=(--families 100 --children 2..3 --markers 20 --replicates 1000); reference=--reference ;;
        L) shape=(--families 2000 --children 2..4 --markers 40 --replicates 10000); reference=--reference ;;
        XL) shape=(--families 5000 --children 2..3 --markers 100 --replicates 10000); reference= ;;
        *) echo "unknown scale $scale (S, L or XL)" >&2; exit 2 ;;
    esac
    dir=$work/$scale
    rm -rf "$dir"
    build/tools/simulate/hapshare-simulate --out "$dir" "${common[@]}" "${shape[@]}" >/dev/null
    echo "== scale $scale: ${shape[*]} ${common[*]}"
    echo "stages, in process:"
    build/hapshare-stage-timing "$dir" $reference
    read -r seconds peak < <(whole_run "$dir")
    echo "whole hapshare run:            $seconds s, peak memory $peak MB"
    if [ "$scale" = L ]; then
        (cd "$dir" && /usr/bin/time -f "%e %M" -o ../plink-time.txt \
            plink1.9 --file plink --qfam mperm=10000 --threads 1 --out plink-qfam >/dev/null)
        read -r plink_seconds plink_kb < "$work/plink-time.txt"
        echo "plink1.9 --qfam mperm=10000:   $plink_seconds s, peak memory $((plink_kb / 1024)) MB"
        awk -v h="$seconds" -v p="$plink_seconds" 'BEGIN { printf "hapshare / plink time:         %.2f\n", h / p }'
    fi
done
