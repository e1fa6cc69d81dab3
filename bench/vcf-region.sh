#!/usr/bin/env bash
# hapshare-prepare --region on a bgzipped VCF, read through its index and
# read whole. It writes a VCF of SNPS SNPs (default 30000, one per 100 bp on
# chromosome 20) for FAMILIES families of two parents and two children
# (default 250, so 1000 samples), with genotypes passed on by Mendel's rules,
# bgzips it, indexes a copy with tabix, and times hapshare-prepare --region
# over 40 SNPs on both copies, RUNS times each (default 5). It prints the
# medians and their ratio, and checks that both runs wrote the same files.
# Usage: bench/vcf-region.sh [--snps N] [--families N] [--runs N]
set -euo pipefail
cd "$(dirname "$0")/.."
snps=30000 families=250 runs=5
while [ $# -gt 0 ]; do
    case $1 in
        --snps) snps=$2; shift 2 ;;
        --families) families=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        *) echo "bench/vcf-region.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
scripts/setup.sh >/dev/null
need=()
command -v bgzip >/dev/null 2>&1 || need+=(tabix)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then echo "missing packages: ${need[*]}" >&2; exit 1; fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
prepare=$PWD/build/tools/prepare/hapshare-prepare
work=$PWD/build/bench-vcf-region
rm -rf "$work"
mkdir -p "$work/indexed" "$work/whole"
cd "$work"

awk -v snps="$snps" -v families="$families" 'BEGIN {
    srand(7)
    for (f = 1; f <= families; f++) {
        printf "F%d f%d 0 0 1 -9\nF%d m%d 0 0 2 -9\n", f, f, f, f
        for (c = 1; c <= 2; c++) printf "F%d c%d_%d f%d m%d %d %.3f\n", f, f, c, f, f, 1 + (c % 2), rand() * 4 - 2
    }
}' >families.fam
awk -v snps="$snps" -v families="$families" 'BEGIN {
    srand(11)
    print "##fileformat=VCFv4.2"
    print "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">"
    print "##contig=<ID=20>"
    header = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
    for (f = 1; f <= families; f++) header = header "\tf" f "\tm" f "\tc" f "_1\tc" f "_2"
    print header
    for (j = 1; j <= snps; j++) {
        p = 0.1 + 0.8 * rand()
        line = "20\t" (1000000 + 100 * j) "\trs" j "\tA\tG\t.\tPASS\t.\tGT"
        for (f = 1; f <= families; f++) {
            for (k = 1; k <= 4; k++) a[k] = rand() < p ? 1 : 0
            line = line "\t" a[1] "/" a[2] "\t" a[3] "/" a[4]
            for (c = 1; c <= 2; c++) line = line "\t" a[1 + int(rand() * 2)] "|" a[3 + int(rand() * 2)]
        }
        print line
    }
}' | bgzip -c >whole/data.vcf.gz
cp whole/data.vcf.gz indexed/data.vcf.gz
tabix -p vcf indexed/data.vcf.gz
region=20:2000000-2003999

median_seconds() {  # DIR: the median of $runs timed runs
    for ((i = 0; i < runs; i++)); do
        rm -rf "$1/run"
        /usr/bin/time -f %e -o "$1/time.txt" "$prepare" --vcf "$1/data.vcf.gz" --fam families.fam \
            --region "$region" --out "$1/run" >"$1/report.txt"
        cat "$1/time.txt"
    done | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
indexed=$(median_seconds indexed)
whole=$(median_seconds whole)
for f in parameters pedigree.txt alleles.tsv families.tsv; do
    cmp -s indexed/run/$f whole/run/$f || { echo "bench/vcf-region.sh: $f differs" >&2; exit 1; }
done
echo "VCF: $snps SNPs, $((families * 4)) samples, $(du -k whole/data.vcf.gz | cut -f1) KB bgzipped; --region $region ($(awk 'NR == 9' whole/run/parameters) SNPs)"
echo "through the index (data.vcf.gz.tbi): $indexed s (median of $runs)"
echo "the whole file read:                 $whole s (median of $runs)"
awk -v i="$indexed" -v w="$whole" 'BEGIN { printf "indexed / whole:                     %.3f\n", (i > 0 ? i : 0.001) / w }'
