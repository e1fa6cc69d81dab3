#!/usr/bin/env bash
# Calibration and power of hapshare's overall p-values, beside PLINK 1.9's
# within-family QFAM, on families simulated by hapshare-simulate from the
# bundled 1000 Genomes chromosome 20 panel.
#
# Usage: bench/validate.sh [--null N] [--power N] [--scans N] [--scan-power N] [--jobs J] [--effect B]
#   --null N        datasets without an effect (default 20000)
#   --power N       datasets in each of the four power scenarios (default 6000)
#   --scans N       scans without an effect, for the scan-wide p-values (default 2000)
#   --scan-power N  datasets in each of the five scenarios of the scan power
#                   study against PLINK (default 400)
#   --jobs J        datasets run at once (default 2)
#   --effect B      trait shift per ALT allele in the power scenarios, run as +B
#                   and -B on the same seeds (default 0.4; the noise SD is 1)
#
# Every dataset: 100 families of 2 or 3 children, 2% of genotypes untyped
# (both alleles), 1000 replicates, segment length 4, the window of panel SNPs
# chosen by the seed (seeds 1..N). Scenarios:
#   null    12 markers, no effect;
#   typed   12 markers, the effect at marker 6;
#   hidden  13 SNPs, the effect at the 7th, which is left out of every file
#           (--hide-effect-marker), so it lies between written markers 6 and 7;
# in both power scenarios the effect SNP has a panel ALT frequency within
# [0.1, 0.9] (--effect-min-frequency 0.1). On each dataset hapshare runs, and
# PLINK 1.9 runs `--qfam mperm=10000 --seed SEED` on the same families
# (plink.ped/.map); QFAM has no p-value for the region, so its smallest EMP1
# times the 12 SNPs (at most 1) stands for one. plink1.9 is installed with
# apt-get when missing and the script runs as root; without it the QFAM
# columns are left out.
#
# The scan-wide p-values of hapshare-scan: N scans without an effect, each of
# 100 families of 2 or 3 children over 210 consecutive SNPs of the bundled
# 3 Mb panel (--bundled-panel chr20-3mb --markers 210 --recombination map,
# the start chosen by the seed), 2% of genotypes untyped, scanned in 20
# windows of 20 markers moved by 10 with 1000 replicates; the family-wise
# error is the rate of scans with a scan-wide p-value of at most 0.05 in
# some window. A count of 0 leaves a part out.
#
# The scan power study: N datasets in each of five scenarios, each of 200
# families of 2 or 3 children over consecutive SNPs of the bundled 3 Mb panel
# (crossovers along its map, the start chosen by the seed, 2% of genotypes
# untyped):
#   scan-power-null     300 SNPs, no effect;
#   scan-power-typed-plus/minus   300 SNPs, the effect (+B or -B) at a SNP the
#                       seed chooses among them;
#   scan-power-hidden-plus/minus  301 SNPs, the effect at one of SNPs 2..300,
#                       chosen by the seed and left out of every file, so that
#                       the causal SNP lies between two of the 300 written;
# the effect SNP has a panel ALT frequency within [0.1, 0.9], and the + and -
# scenarios use the same seeds. Each dataset is scanned four times with
# 1000 replicates, in windows of 5, 10, 20 and 40 markers moved by half a window
# (rounded down)
# (markers.tsv and windows.tsv are kept), and PLINK 1.9 runs `--qfam
# mperm=100000 --seed SEED` on the same families: QFAM's smallest EMP1 times
# the SNPs (Bonferroni) is its p-value for the scan. 100,000 permutations,
# because the Bonferroni level 0.05 / 300 = 0.00017 lies below two
# exceedances in 10,000 (EMP1 = 2 / 10001 already fails it). The summary
# compares detection (a scan-wide two-sided p-value at most 0.05 in some
# window; QFAM's at most 0.05) and where each places the effect.
#
# Writes the datasets under build/validate/data (only the files the summary
# reads are kept: run-info.txt in each regenerates the rest) and the report to
# build/validate/report.md, which it also prints. At the defaults it takes
# about 35 minutes with 2 jobs (6 minutes with --jobs 12 on 15 cores; the
# scans take 65 s of them), and the scan power study about 9 CPU-seconds a
# dataset more (2000 datasets: about 2.5 hours with 2 jobs, 22 minutes with 14
# on 15 cores).
set -euo pipefail
cd "$(dirname "$0")/.."

null_count=20000 power_count=6000 scan_count=2000 scan_power_count=400 jobs=2 effect=0.4
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || { echo "bench/validate.sh: $1 needs a value (see the top of the script)" >&2; exit 2; }
    case $1 in
        --null) null_count=$2 ;;
        --power) power_count=$2 ;;
        --scans) scan_count=$2 ;;
        --scan-power) scan_power_count=$2 ;;
        --jobs) jobs=$2 ;;
        --effect) effect=$2 ;;
        *) echo "bench/validate.sh: unknown option $1 (see the top of the script)" >&2; exit 2 ;;
    esac
    shift 2
done
command_text="bench/validate.sh --null $null_count --power $power_count --scans $scan_count --scan-power $scan_power_count --jobs $jobs --effect $effect"
started=$(date +%s)

HAPSHARE_JOBS=$jobs scripts/setup.sh >/dev/null
if ! command -v plink1.9 >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq plink1.9 >/dev/null || true
fi
use_plink=0
command -v plink1.9 >/dev/null 2>&1 && use_plink=1

root=$PWD
out=$root/build/validate
data=$out/data
mkdir -p "$data"

replicates=1000
common=(--families 100 --children 2..3 --missing 0.02 --replicates $replicates --segment-length 4)
minus_effect=$(awk -v b="$effect" 'BEGIN { print -b }')
declare -A scenario_options=(
    [null]="--markers 12"
    [typed-plus]="--markers 12 --effect-marker 6 --effect-min-frequency 0.1 --effect $effect"
    [typed-minus]="--markers 12 --effect-marker 6 --effect-min-frequency 0.1 --effect $minus_effect"
    [hidden-plus]="--markers 13 --effect-marker 7 --hide-effect-marker --effect-min-frequency 0.1 --effect $effect"
    [hidden-minus]="--markers 13 --effect-marker 7 --hide-effect-marker --effect-min-frequency 0.1 --effect $minus_effect"
)

# One dataset: generate, run hapshare, run QFAM, then drop what run-info.txt
# regenerates. A failure stops the whole run (xargs stops at status 255).
run_one() {  # SCENARIO_DIR OPTION... SEED
    local parent=$1 seed=${!#}
    local options=("${@:2:$#-2}")
    local dir
    dir=$parent/$(printf %05d "$seed")
    fail() { echo "bench/validate.sh: $1 failed for $dir (see $2 there)" >&2; exit 255; }
    mkdir -p "$dir"
    "$root/build/tools/simulate/hapshare-simulate" --out "$dir" --seed "$seed" "${options[@]}" \
        >"$dir/simulate.log" 2>&1 || fail hapshare-simulate simulate.log
    (cd "$dir" && "$root/build/hapshare" </dev/null >hapshare.log 2>&1) || fail hapshare hapshare.log
    if [ "$use_plink" = 1 ]; then
        (cd "$dir" && plink1.9 --file plink --qfam mperm=10000 --seed "$seed" --threads 1 --memory 256 \
            --out qfam >/dev/null 2>&1) || fail plink1.9 qfam.log
    fi
    # What the summary reads stays: results.pvalues.tsv, qfam.qfam.within.perm, run-info.txt.
    rm -f "$dir"/{parameters,families.txt,plink.ped,plink.map,results.txt,hapshare.log,simulate.log} \
        "$dir"/qfam.{log,qfam.within}
}
export -f run_one
export root use_plink

# One scan without an effect: generate, scan, keep windows.tsv and run-info.txt.
scan_simulate="--bundled-panel chr20-3mb --markers 210 --recombination map --families 100 --children 2..3 --missing 0.02"
scan_settings="--window 20 --step 10 --replicates $replicates"
run_scan_one() {  # PARENT SEED
    local dir
    dir=$1/$(printf %05d "$2")
    fail() { echo "bench/validate.sh: $1 failed for $dir (see $2 there)" >&2; exit 255; }
    mkdir -p "$dir"
    # shellcheck disable=SC2086  # the settings are words
    "$root/build/tools/simulate/hapshare-simulate" --out "$dir" --seed "$2" $scan_simulate \
        >"$dir/simulate.log" 2>&1 || fail hapshare-simulate simulate.log
    # shellcheck disable=SC2086
    (cd "$dir" && "$root/build/tools/scan_driver/hapshare-scan" --file plink $scan_settings --threads 1 --out scan \
        >scan.out 2>&1) || fail hapshare-scan scan.out
    mv "$dir/scan/windows.tsv" "$dir/windows.tsv"
    rm -rf "$dir/scan" "$dir"/{parameters,families.txt,plink.ped,plink.map,simulate.log,scan.out}
}
export -f run_scan_one
export scan_simulate scan_settings

# The scan power study: one dataset, scanned at every window size and run
# through QFAM; what the summary reads stays (run-info.txt, each scan's two
# tables under wN/, QFAM's two tables).
scan_power_simulate="--bundled-panel chr20-3mb --recombination map --families 200 --children 2..3 --missing 0.02"
scan_power_windows="5 10 20 40"
scan_power_settings="--replicates $replicates --threads 1"
scan_power_permutations=100000
declare -A scan_power_options=(
    [scan-power-null]="--markers 300"
    [scan-power-typed-plus]="--markers 300 --effect-marker random --effect-min-frequency 0.1 --effect $effect"
    [scan-power-typed-minus]="--markers 300 --effect-marker random --effect-min-frequency 0.1 --effect $minus_effect"
    [scan-power-hidden-plus]="--markers 301 --effect-marker random --hide-effect-marker --effect-min-frequency 0.1 --effect $effect"
    [scan-power-hidden-minus]="--markers 301 --effect-marker random --hide-effect-marker --effect-min-frequency 0.1 --effect $minus_effect"
)
run_scan_power_one() {  # SCENARIO_DIR OPTION... SEED
    local parent=$1 seed=${!#}
    local options=("${@:2:$#-2}")
    local dir w
    dir=$parent/$(printf %05d "$seed")
    fail() { echo "bench/validate.sh: $1 failed for $dir (see $2 there)" >&2; exit 255; }
    mkdir -p "$dir"
    # shellcheck disable=SC2086  # the settings are words
    "$root/build/tools/simulate/hapshare-simulate" --out "$dir" --seed "$seed" $scan_power_simulate "${options[@]}" \
        >"$dir/simulate.log" 2>&1 || fail hapshare-simulate simulate.log
    for w in $scan_power_windows; do
        # shellcheck disable=SC2086
        (cd "$dir" && "$root/build/tools/scan_driver/hapshare-scan" --file plink --window "$w" --step $((w / 2)) \
            $scan_power_settings --out "scan-$w" >"scan-$w.out" 2>&1) || fail hapshare-scan "scan-$w.out"
        mkdir -p "$dir/w$w"
        mv "$dir/scan-$w/markers.tsv" "$dir/scan-$w/windows.tsv" "$dir/w$w/"
        rm -rf "$dir/scan-$w" "$dir/scan-$w.out"
    done
    if [ "$use_plink" = 1 ]; then
        (cd "$dir" && plink1.9 --file plink --qfam mperm=$scan_power_permutations --seed "$seed" --threads 1 \
            --memory 256 --out qfam >/dev/null 2>&1) || fail plink1.9 qfam.log
    fi
    rm -f "$dir"/{parameters,families.txt,plink.ped,plink.map,simulate.log} "$dir"/qfam.log
}
export -f run_scan_power_one
export scan_power_simulate scan_power_windows scan_power_settings scan_power_permutations

timings=()
for scenario in null typed-plus typed-minus hidden-plus hidden-minus; do
    count=$power_count
    [ "$scenario" = null ] && count=$null_count
    [ "$count" -gt 0 ] || continue
    rm -rf "${data:?}/$scenario"
    mkdir -p "$data/$scenario"
    echo "$scenario: $count datasets, $jobs at a time ..." >&2
    phase_start=$(date +%s)
    # shellcheck disable=SC2086  # the scenario's options are words
    seq 1 "$count" | xargs -P "$jobs" -n 1 bash -c 'run_one "$@"' _ "$data/$scenario" "${common[@]}" \
        ${scenario_options[$scenario]}
    timings+=("$scenario $count $(( $(date +%s) - phase_start ))")
done

if [ "$scan_count" -gt 0 ]; then
    rm -rf "${data:?}/scan-null"
    mkdir -p "$data/scan-null"
    echo "scan-null: $scan_count scans, $jobs at a time ..." >&2
    phase_start=$(date +%s)
    seq 1 "$scan_count" | xargs -P "$jobs" -n 1 bash -c 'run_scan_one "$@"' _ "$data/scan-null"
    timings+=("scan-null $scan_count $(( $(date +%s) - phase_start ))")
fi

if [ "$scan_power_count" -gt 0 ]; then
    for scenario in scan-power-null scan-power-typed-plus scan-power-typed-minus scan-power-hidden-plus scan-power-hidden-minus; do
        rm -rf "${data:?}/scan-power/$scenario"
        mkdir -p "$data/scan-power/$scenario"
        echo "$scenario: $scan_power_count datasets, $jobs at a time ..." >&2
        phase_start=$(date +%s)
        # shellcheck disable=SC2086  # the scenario's options are words
        seq 1 "$scan_power_count" | xargs -P "$jobs" -n 1 bash -c 'run_scan_power_one "$@"' _ \
            "$data/scan-power/$scenario" ${scan_power_options[$scenario]}
        timings+=("$scenario $scan_power_count $(( $(date +%s) - phase_start ))")
    done
fi

typed_label="typed: marker 6 of 12"
hidden_label="between markers: hidden 7th SNP of 13"
summary=()
[ "$null_count" -gt 0 ] && summary+=(--null "$data/null")
[ "$power_count" -gt 0 ] && summary+=(--power "$typed_label" "$data/typed-plus" --power "$typed_label" "$data/typed-minus"
    --power "$hidden_label" "$data/hidden-plus" --power "$hidden_label" "$data/hidden-minus")
[ "$scan_count" -gt 0 ] && summary+=(--scan-null "$data/scan-null")
[ "$scan_power_count" -gt 0 ] && summary+=(--scan-power null "$data/scan-power/scan-power-null"
    --scan-power "typed: a SNP of 300" "$data/scan-power/scan-power-typed-plus"
    --scan-power "typed: a SNP of 300" "$data/scan-power/scan-power-typed-minus"
    --scan-power "between markers: a hidden SNP of 301" "$data/scan-power/scan-power-hidden-plus"
    --scan-power "between markers: a hidden SNP of 301" "$data/scan-power/scan-power-hidden-minus")
build/tools/validate/hapshare-validate-summary "${summary[@]}" >"$out/tables.md"

elapsed=$(( $(date +%s) - started ))
{
    echo "# hapshare: calibration and power"
    echo
    echo "Made by \`$command_text\` on $(date -u +%Y-%m-%d), in $((elapsed / 60)) min $((elapsed % 60)) s"
    echo "($jobs datasets at a time on a machine of $(nproc) cores; set-up and build included)."
    echo
    echo "| scenario | datasets | seconds |"
    echo "|---|---|---|"
    for t in "${timings[@]}"; do
        read -r name count seconds <<<"$t"
        echo "| $name | $count | $seconds |"
    done
    echo
    if [ $((null_count + power_count)) -gt 0 ]; then
    echo "Each dataset: \`hapshare-simulate --seed SEED ${common[*]}\` and the scenario's options:"
    echo
    for scenario in null typed-plus typed-minus hidden-plus hidden-minus; do
        echo "- $scenario: \`${scenario_options[$scenario]}\`"
    done
    echo
    echo "The trait is the effect per ALT allele of the effect SNP plus N(0, 1) noise, so an effect of"
    echo "$effect is $effect noise SDs per allele. Seeds 1..N, the same for both directions of a scenario,"
    echo "so that only the sign of the effect differs. The tables use the overall row of each run's"
    echo "results.pvalues.tsv."
    if [ "$use_plink" = 1 ]; then
        echo "PLINK: \`$(plink1.9 --version | head -1)\`, \`plink1.9 --file plink --qfam mperm=10000"
        echo "--seed SEED --threads 1\` on the same families (plink.ped/.map); QFAM gives no p-value for the"
        echo "region, so the QFAM column is min(1, 12 × the smallest EMP1 over the 12 SNPs), a Bonferroni"
        echo "bound."
    else
        echo "plink1.9 was not found, so there are no QFAM columns."
    fi
    echo
    # What the replicate count makes of the nominal rates.
    tail_rate() { awk -v a="$1" -v r="$replicates" 'BEGIN { printf "%.4f", (int(a * r + 1e-9) + 1) / (r + 1) }'; }
    echo "hapshare's p-values count the replicates alone (k/R, ties one half, no +1 for the observed"
    echo "data), so without an effect one tail gives P(p ≤ α) = (⌊αR⌋ + 1)/(R + 1) rather than α:"
    echo "$(tail_rate 0.05) at 0.05 and $(tail_rate 0.01) at 0.01 with R = $replicates; the two-sided p-value,"
    echo "twice the smaller tail, about twice the tail's rate at α/2: $(awk -v t="$(tail_rate 0.025)" 'BEGIN { printf "%.4f", 2 * t }')"
    echo "and $(awk -v t="$(tail_rate 0.005)" 'BEGIN { printf "%.4f", 2 * t }')."
    echo
    fi
    if [ "$scan_count" -gt 0 ]; then
        echo "Each scan (scan-null): \`hapshare-simulate --seed SEED $scan_simulate\`, then"
        echo "\`hapshare-scan --file plink $scan_settings\` (20 windows); a scan counts once when any of its"
        echo "windows has a p-value at most α. The scan-wide p-values count the observed data as one more"
        echo "draw, (1 + k)/(R + 1), so their rate should not pass α."
        echo
    fi
    if [ "$scan_power_count" -gt 0 ]; then
        echo "Each dataset of the scan power study: \`hapshare-simulate --seed SEED $scan_power_simulate\` and"
        echo "the scenario's options:"
        echo
        for scenario in scan-power-null scan-power-typed-plus scan-power-typed-minus scan-power-hidden-plus scan-power-hidden-minus; do
            echo "- $scenario: \`${scan_power_options[$scenario]}\`"
        done
        echo
        echo "then \`hapshare-scan --file plink --window W --step W/2 --replicates $replicates\` (W/2 rounded down) for W in"
        echo "$scan_power_windows, and, when plink1.9 is there, \`plink1.9 --file plink --qfam"
        echo "mperm=$scan_power_permutations --seed SEED --threads 1\` on the same families."
        echo
    fi
    cat "$out/tables.md"
} >"$out/report.md"
cat "$out/report.md"
