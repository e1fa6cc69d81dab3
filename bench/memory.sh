#!/usr/bin/env bash
# The memory of each stage of a hapshare run against the user guide's
# formulas (section 9). For each shape it generates a dataset with
# hapshare-simulate, measures the peak resident memory of a whole run with the
# test and of one without it (input and reconstruction only), and prints them
# beside what the formulas give:
#   program      the binary and its libraries (a run of hapshare --version)
#   store        16 F M + 8 F C M + 8 F C     (the families' genotypes and traits, the whole run)
#   input        16 N + 0.1 MB               (where the person lines lie, a piece of the text at a time;
#                                             S + 8 M N + 24 N for a file with a fault, read again whole)
#   test         32 F C + 16 F M + 16 F P + 8 M R + 108 B + 16 B P + 32 F C
#                + (208 + 32 W) K + 288 F + 0.8 MB
#                (arrays, the sharing stage's index of haplotypes, the draws' tables)
# with F families, N person lines, K = N - 2F children, C the most children
# in a family, M markers, W = M / 64 rounded up,
# R replicates, S the pedigree file's bytes, P = M rounded up to a multiple of
# 4 and B = min(R, max(1, 16384 / M)), the replicates drawn in one batch. The
# peak is program + store + the larger of input and test (the reconstruction
# of SNP data holds far less).
# Usage: bench/memory.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
[ -x /usr/bin/time ] || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null; }
root=$PWD
work=$root/build/memory-data
mkdir -p "$work"

peak_kb() {  # the peak resident memory, in KB, of hapshare run in $1 with its arguments after it
    local dir=$1
    shift
    (cd "$dir" && /usr/bin/time -f "%M" -o "$work/peak.txt" "$root/build/hapshare" "$@" </dev/null >/dev/null)
    cat "$work/peak.txt"
}

program_kb=$(peak_kb "$work" --version)
printf '%-44s %9s %9s %9s %9s %9s %9s %6s\n' shape "store" input test predicted measured "no test" ratio
for shape in "5000 3 100 10000" "20000 4 20 1000" "100000 2 1 20000" "1000 3 20 200000" "2000 3 250 1000" \
    "50000 3 40 2000"; do
    read -r families children markers replicates <<<"$shape"
    dir=$work/f$families-c$children-m$markers-r$replicates
    if [ ! -f "$dir/parameters" ]; then
        rm -rf "$dir"
        build/tools/simulate/hapshare-simulate --out "$dir" --seed 5 --families "$families" --children "2..$children" \
            --markers "$markers" --replicates "$replicates" --missing 0.02 >/dev/null
    fi
    persons=$(sed -n 17p "$dir/parameters")
    bytes=$(stat -c %s "$dir/families.txt")
    with_test=$(peak_kb "$dir" --threads 1)
    sed -i '3s/.*/0/' "$dir/parameters"
    without_test=$(peak_kb "$dir" --threads 1)
    sed -i '3s/.*/2/' "$dir/parameters"
    awk -v F="$families" -v C="$children" -v M="$markers" -v R="$replicates" -v N="$persons" -v S="$bytes" \
        -v program="$program_kb" -v measured="$with_test" -v no_test="$without_test" -v shape="$shape" 'BEGIN {
        P = int((M + 3) / 4) * 4
        B = int(16384 / M); if (B < 1) B = 1; if (B > R) B = R
        store = 16 * F * M + 8 * F * C * M + 8 * F * C
        input = 16 * N + 0.1 * 1024 * 1024
        K = N - 2 * F; W = int((M + 63) / 64)
        test = 32 * F * C + 16 * F * M + 16 * F * P + 8 * M * R + 108 * B + 16 * B * P + 32 * F * C \
               + (208 + 32 * W) * K + 288 * F + 0.8 * 1024 * 1024
        mb = 1024 * 1024
        predicted = program * 1024 + store + (input > test ? input : test)
        printf "F=%-6d C<=%d M=%-3d R=%-6d %15s %8.1fM %8.1fM %8.1fM %8.1fM %8.1fM %8.1fM %6.2f\n", F, C, M, R, "",
            store / mb, input / mb, test / mb, predicted / mb, measured / 1024, no_test / 1024,
            measured * 1024 / predicted
    }'
done
echo "program (binary and libraries): $((program_kb / 1024)) MB"
