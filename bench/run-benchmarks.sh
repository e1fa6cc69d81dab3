#!/usr/bin/env bash
# Benchmarks of hapshare against PLINK 1.9, each on one thread and on every
# core. For each scale it generates the dataset with hapshare-simulate
# (segment length 4, 5% of genotypes missing: 4% wholly, 1% half; merging on),
# then
#   - times every stage in process (hapshare-stage-timing) on one thread and
#     on every core, at S and L beside the straightforward sharing stage, with
#     the ratio measured in that run;
#   - times whole hapshare runs (every stage, the files written) on one thread
#     and on every core, median of --runs runs each, with their peak memory,
#     and checks that both leave the same files and console text byte for byte;
#   - times PLINK 1.9's within-family permutation test on the same families
#     (plink1.9 --file DIR/plink --qfam mperm=R) on one thread and on every
#     core, each PLINK run right after a hapshare run on as many threads,
#     median of as many runs, and prints the ratios of the whole runs.
# Scales (families x markers x replicates):
#   S      100 x  20 x 1,000      L      2,000 x 40 x 10,000
#   XL   5,000 x 100 x 10,000     M200   2,000 x 200 x 10,000
#   R1K  2,000 x  40 x 1,000      R100K  2,000 x 40 x 100,000
# With --curve it times whole hapshare runs on 1, 2, 4, 8 threads and every
# core instead (median of --runs runs each) and prints the speed-up curve.
# The scale `scan` is a scan of a chromosome's stretch: 2,000 families of 2-4
# children over 6,000 consecutive SNPs of the bundled 3 Mb panel (crossovers
# along its map), with the same missing genotypes, segment length and merging,
# in windows of 20 markers moved by 10 (599 windows) with 10,000 replicates.
# It times the whole scan (hapshare-scan on every core, from the PLINK text
# fileset to the tables, plots and log) with its peak memory and the disk its
# directory takes, and PLINK 1.9's `--qfam mperm=10000` on the same families
# and SNPs on every core, alternately, --runs runs each, and prints the
# medians and their ratio; then the same from the families as a binary
# fileset (--bfile). --curve leaves it out.
# Usage: bench/run-benchmarks.sh [--runs N] [--curve] [SCALE...]   (all scales when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=3
curve=0
scales=()
while [ $# -gt 0 ]; do
    case $1 in
        --runs) [ $# -ge 2 ] || { echo "--runs needs a number" >&2; exit 2; }; runs=$2; shift 2 ;;
        --curve) curve=1; shift ;;
        S|L|XL|M200|R1K|R100K|scan) scales+=("$1"); shift ;;
        *) echo "unknown argument $1 (scales: S L XL M200 R1K R100K scan; options: --runs N, --curve)" >&2; exit 2 ;;
    esac
done
case $runs in ''|*[!0-9]*|0) echo "--runs takes a whole number from 1" >&2; exit 2 ;; esac
[ ${#scales[@]} -gt 0 ] || scales=(S L XL M200 R1K R100K scan)

scripts/setup.sh >/dev/null
need=()
command -v plink1.9 >/dev/null 2>&1 || need+=(plink1.9)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
cmake -S . -B build -DHAPSHARE_BENCH=ON >/dev/null
cmake --build build -j "${HAPSHARE_JOBS:-$(nproc 2>/dev/null || echo 2)}" \
    --target hapshare hapshare-simulate hapshare-stage-timing hapshare-scan >/dev/null

root=$PWD
work=$root/build/bench-data
mkdir -p "$work"
cores=$(nproc 2>/dev/null || echo 1)
common=(--seed 1 --segment-length 4 --missing 0.04 --half-missing 0.01 --effect-marker 5 --effect 0.1
        --merge --rare-cutoff 0.005)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

elapsed() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'; }  # since $1, to the microsecond

# One whole hapshare run on a fresh copy of $1 with $2 threads, into $3:
# prints "seconds peak-KB" (peak memory from /usr/bin/time).
hapshare_run() {
    rm -rf "$3" && cp -r "$1" "$3"
    local start=$EPOCHREALTIME
    (cd "$3" && /usr/bin/time -f "%M" -o time.txt "$root/build/hapshare" --threads "$2" </dev/null >console.txt)
    echo "$(elapsed "$start") $(cat "$3/time.txt")"
}

# The files and console text a run leaves, minus the timing file.
run_digest() { (cd "$1" && rm -f time.txt && cat $(ls | sort) | md5sum); }

# One PLINK run on dataset $1 with $2 replicates on $3 threads: prints its seconds.
plink_run() {
    local start=$EPOCHREALTIME
    (cd "$1" && plink1.9 --file plink --qfam mperm="$2" --threads "$3" --out "$work/plink-qfam" >/dev/null)
    elapsed "$start"
}

# Median seconds and largest peak MB of --runs hapshare runs on dataset $1
# on $2 threads. Given $3 replicates, each run is followed by a PLINK run on
# as many threads, so that both meet the machine in the same state (its
# speed drifts over minutes on a shared host), and PLINK's median seconds
# follow.
hapshare_median() {
    local times=() peaks=() plink_times=() t kb
    for _ in $(seq "$runs"); do
        read -r t kb < <(hapshare_run "$1" "$2" "$work/run-$2")
        times+=("$t"); peaks+=("$kb")
        [ -z "${3:-}" ] || plink_times+=("$(plink_run "$1" "$3" "$2")")
    done
    printf '%s %s' "$(printf '%s\n' "${times[@]}" | median)" \
        "$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1 | awk '{ printf "%.1f", $1 / 1024 }')"
    [ -z "${3:-}" ] || printf ' %s' "$(printf '%s\n' "${plink_times[@]}" | median)"
    printf '\n'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# The scan scale: hapshare-scan and PLINK on every core, run after run, from
# the text fileset hapshare-simulate writes and from the same families as a
# binary fileset (plink1.9 --make-bed).
scan_runs() {  # $1 hapshare-scan's and PLINK's input options, as words: --file plink or --bfile plink-binary
    local dir=$work/scan scan_times=() plink_times=() peaks=() disks=() start seconds k
    # shellcheck disable=SC2206  # the input options are words
    local input=($1)
    local options=("${input[@]}" --window 20 --step 10 --replicates 10000 --segment-length 4 --merge --cutoff 0.005)
    for k in $(seq "$runs"); do
        rm -rf "$dir/scan"
        start=$EPOCHREALTIME
        (cd "$dir" && /usr/bin/time -f "%M" -o "$work/scan-time.txt" "$root/build/tools/scan_driver/hapshare-scan" \
            "${options[@]}" --threads "$cores" --out scan </dev/null >/dev/null 2>&1)
        seconds=$(elapsed "$start")
        scan_times+=("$seconds")
        peaks+=("$(cat "$work/scan-time.txt")")
        disks+=("$(du -sb "$dir/scan" | cut -f1)")
        start=$EPOCHREALTIME
        (cd "$dir" && plink1.9 "${input[@]}" --qfam mperm=10000 --threads "$cores" --out "$work/plink-qfam" >/dev/null)
        plink_times+=("$(elapsed "$start")")
        printf '  run %d: hapshare-scan %s s, peak memory %.0f MB, scan directory %.0f MB; plink1.9 %s s\n' "$k" \
            "$seconds" "$(awk -v k="${peaks[-1]}" 'BEGIN { print k / 1024 }')" \
            "$(awk -v d="${disks[-1]}" 'BEGIN { print d / 1e6 }')" "${plink_times[-1]}"
    done
    echo "  the last scan's stages: $(sed -n 's/^time of this run: //p' "$dir/scan/scan.log")"
    local scan_median plink_median
    scan_median=$(printf '%s\n' "${scan_times[@]}" | median)
    plink_median=$(printf '%s\n' "${plink_times[@]}" | median)
    echo "hapshare-scan ${options[*]}, $cores threads: $scan_median s (median of $runs)," \
        "peak memory $(printf '%s\n' "${peaks[@]}" | sort -n | tail -1 | awk '{ printf "%.0f", $1 / 1024 }') MB," \
        "scan directory $(printf '%s\n' "${disks[@]}" | sort -n | tail -1 | awk '{ printf "%.0f", $1 / 1e6 }') MB"
    echo "plink1.9 ${input[*]} --qfam mperm=10000, $cores threads: $plink_median s (median of $runs)"
    echo "hapshare-scan / plink time, $cores threads: $(ratio "$scan_median" "$plink_median")"
}

scan_scale() {
    local dir=$work/scan
    rm -rf "$dir"
    build/tools/simulate/hapshare-simulate --out "$dir" "${common[@]}" --bundled-panel chr20-3mb --families 2000 \
        --children 2..4 --markers 6000 --recombination map --replicates 10000 >/dev/null
    echo "== scale scan: 2000 families of 2..4 children, 6000 SNPs of the 3 Mb panel, ${common[*]}"
    echo "text fileset (plink.ped $(( $(stat -c %s "$dir/plink.ped") / 1000000 )) MB):"
    scan_runs "--file plink"
    (cd "$dir" && plink1.9 --file plink --make-bed --out plink-binary >/dev/null)
    echo "binary fileset (plink-binary.bed $(( $(stat -c %s "$dir/plink-binary.bed") / 1000000 )) MB):"
    scan_runs "--bfile plink-binary"
}

for scale in "${scales[@]}"; do
    if [ "$scale" = scan ]; then
        [ "$curve" = 1 ] || scan_scale
        continue
    fi
    reference=
    case $scale in
        S) shape=(--families 100 --children 2..3 --markers 20 --replicates 1000); reference=--reference ;;
        L) shape=(--families 2000 --children 2..4 --markers 40 --replicates 10000); reference=--reference ;;
        XL) shape=(--families 5000 --children 2..3 --markers 100 --replicates 10000) ;;
        M200) shape=(--families 2000 --children 2..4 --markers 200 --replicates 10000) ;;
        R1K) shape=(--families 2000 --children 2..4 --markers 40 --replicates 1000) ;;
        R100K) shape=(--families 2000 --children 2..4 --markers 40 --replicates 100000) ;;
    esac
    replicates=${shape[-1]}
    dir=$work/$scale
    rm -rf "$dir"
    build/tools/simulate/hapshare-simulate --out "$dir" "${common[@]}" "${shape[@]}" >/dev/null
    echo "== scale $scale: ${shape[*]} ${common[*]}"
    if [ "$curve" = 1 ]; then
        one=
        for threads in $(printf '%s\n' 1 2 4 8 "$cores" | sort -nu); do
            read -r seconds peak < <(hapshare_median "$dir" "$threads")
            [ -n "$one" ] || one=$seconds
            printf '  hapshare --threads %-3s %8s s  speed-up %5s  peak memory %s MB\n' "$threads" "$seconds" \
                "$(ratio "$one" "$seconds")" "$peak"
        done
        continue
    fi
    echo "stages, in process, one thread:"
    build/hapshare-stage-timing "$dir" --threads 1 $reference
    echo "stages, in process, $cores threads:"
    build/hapshare-stage-timing "$dir" --threads "$cores"
    read -r one_seconds one_peak plink_one < <(hapshare_median "$dir" 1 "$replicates")
    read -r all_seconds all_peak plink_all < <(hapshare_median "$dir" "$cores" "$replicates")
    if [ "$(run_digest "$work/run-1")" = "$(run_digest "$work/run-$cores")" ]; then same="identical"; else same="DIFFER"; fi
    echo "whole hapshare run, 1 thread:     $one_seconds s, peak memory $one_peak MB (median of $runs)"
    echo "whole hapshare run, $cores threads:    $all_seconds s, peak memory $all_peak MB (median of $runs)"
    echo "  files and console text on 1 and $cores threads: $same byte for byte"
    [ "$same" = identical ] || exit 1
    echo "  speed-up $(ratio "$one_seconds" "$all_seconds"), peak memory $(ratio "$all_peak" "$one_peak") x"
    echo "plink1.9 --qfam mperm=$replicates, 1 thread:  $plink_one s (median of $runs)"
    echo "plink1.9 --qfam mperm=$replicates, $cores threads: $plink_all s (median of $runs)"
    echo "hapshare / plink time, 1 thread:     $(ratio "$one_seconds" "$plink_one")"
    echo "hapshare / plink time, $cores threads:    $(ratio "$all_seconds" "$plink_all")"
done
