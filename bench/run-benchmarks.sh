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
# The scale `scan` is a scan of a chromosome's stretch: 2,000 families of 2-4
# children over 6,000 consecutive SNPs of the bundled 3 Mb panel (crossovers
# along its map), with the same missing genotypes, segment length and merging,
# in windows of 20 markers moved by 10 (599 windows) with 10,000 replicates.
# It times the whole scan (hapshare-scan on every core, from the PLINK text
# fileset to the tables, plots and log) with its peak memory and the disk its
# directory takes, and PLINK 1.9's `--qfam mperm=10000` on the same families
# and SNPs with every core (--threads N), alternately, three runs each
# (BENCH_SCAN_RUNS to change it), and prints the medians and their ratio.
# Usage: bench/run-benchmarks.sh [S] [L] [XL] [scan]   (all four when none is named)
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
cmake --build build -j "${HAPSHARE_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target hapshare hapshare-simulate \
    hapshare-stage-timing hapshare-scan >/dev/null

scales=("$@")
[ ${#scales[@]} -gt 0 ] || scales=(S L XL scan)
root=$PWD
work=$root/build/bench-data
mkdir -p "$work"
common=(--seed 1 --segment-length 4 --missing 0.04 --half-missing 0.01 --effect-marker 5 --effect 0.1
        --merge --rare-cutoff 0.005)

whole_run() {  # prints "seconds peak-MB" of one hapshare run in $1
    (cd "$1" && /usr/bin/time -f "%e %M" -o ../whole-time.txt "$root/build/hapshare" </dev/null >/dev/null)
    awk '{ printf "%s %.1f\n", $1, $2 / 1024 }' "$1/../whole-time.txt"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

scan_scale() {
    local dir=$work/scan cores runs k
    cores=$(nproc 2>/dev/null || echo 2)
    runs=${BENCH_SCAN_RUNS:-3}
    rm -rf "$dir"
    build/tools/simulate/hapshare-simulate --out "$dir" "${common[@]}" --bundled-panel chr20-3mb --families 2000 \
        --children 2..4 --markers 6000 --recombination map --replicates 10000 >/dev/null
    local scan_options=(--file plink --window 20 --step 10 --replicates 10000 --segment-length 4 --merge --cutoff 0.005)
    echo "== scale scan: 2000 families, 2..4 children, 6000 SNPs of the 3 Mb panel (text fileset of" \
        "$(($(stat -c %s "$dir/plink.ped") / 1000000)) MB), windows of 20 moved by 10, 10000 replicates, $cores cores"
    echo "hapshare-scan ${scan_options[*]} (every core), against plink1.9 --file plink --qfam mperm=10000 --threads $cores:"
    : >"$work/scan-times.txt"
    : >"$work/plink-times.txt"
    for k in $(seq 1 "$runs"); do
        rm -rf "$dir/scan"
        (cd "$dir" && /usr/bin/time -f "%e %M" -o ../scan-time.txt "$root/build/tools/scan_driver/hapshare-scan" \
            "${scan_options[@]}" --out scan </dev/null >/dev/null 2>&1)
        local disk
        disk=$(du -sb "$dir/scan" | cut -f1)
        read -r seconds kb <"$work/scan-time.txt"
        echo "$seconds $kb $disk" >>"$work/scan-times.txt"
        (cd "$dir" && /usr/bin/time -f "%e %M" -o ../plink-time.txt \
            plink1.9 --file plink --qfam mperm=10000 --threads "$cores" --out plink-qfam >/dev/null 2>&1)
        cat "$work/plink-time.txt" >>"$work/plink-times.txt"
        read -r plink_seconds plink_kb <"$work/plink-time.txt"
        printf '  run %d: hapshare-scan %s s, peak memory %.0f MB, directory %.0f MB; plink1.9 %s s, peak memory %.0f MB\n' \
            "$k" "$seconds" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" \
            "$(awk -v d="$disk" 'BEGIN { print d / 1e6 }')" "$plink_seconds" "$(awk -v k="$plink_kb" 'BEGIN { print k / 1024 }')"
    done
    local scan_median plink_median peak
    scan_median=$(cut -d' ' -f1 "$work/scan-times.txt" | median)
    plink_median=$(cut -d' ' -f1 "$work/plink-times.txt" | median)
    peak=$(cut -d' ' -f2 "$work/scan-times.txt" | sort -g | tail -1)
    echo "the last scan's stages: $(grep '^time of this run:' "$dir/scan/scan.log" | sed 's/^time of this run: //')"
    echo "hapshare-scan, median of $runs:   $scan_median s, peak memory $(awk -v k="$peak" 'BEGIN { printf "%.0f", k / 1024 }') MB (largest of the runs)"
    echo "plink1.9 --qfam, median of $runs: $plink_median s"
    awk -v h="$scan_median" -v p="$plink_median" 'BEGIN { printf "hapshare-scan / plink time:    %.2f\n", h / p }'
}

for scale in "${scales[@]}"; do
    if [ "$scale" = scan ]; then
        scan_scale
        continue
    fi
    case $scale in
        S) shape=(--families 100 --children 2..3 --markers 20 --replicates 1000); reference=--reference ;;
        L) shape=(--families 2000 --children 2..4 --markers 40 --replicates 10000); reference=--reference ;;
        XL) shape=(--families 5000 --children 2..3 --markers 100 --replicates 10000); reference= ;;
        *) echo "unknown scale $scale (S, L, XL or scan)" >&2; exit 2 ;;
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
