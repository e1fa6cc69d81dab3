#!/usr/bin/env bash
# Builds hapshare if needed and runs it on the bundled example, in a copy of
# examples/ under build/example-run (the program writes its outputs into the
# directory it runs in), draws the plots, and ends with a short summary: the
# data, the overall p-values and where the files are. Standard input is
# closed, so the closing "Press Enter" returns at once.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh >/dev/null
rm -rf build/example-run
cp -r examples build/example-run
cd build/example-run
../hapshare </dev/null
../tools/plot/hapshare-plot . >/dev/null

output=$(awk 'NR == 5 { print $2 }' parameters)
pedigree=$(awk 'NR == 5 { print $1 }' parameters)
table="${output%.*}.pvalues.tsv"
prefix="${output%.*}"
markers=$(awk 'NR == 9 { print $1 }' parameters)
replicates=$(awk 'NR == 15 { print $1 }' parameters)
persons=$(awk 'NR == 17 { print $1 }' parameters)
families=$(awk 'NR > 1 && NF > 0 { if ($1 != last) n++; last = $1 } END { print n }' "$pedigree")
echo
echo "== summary =="
echo "data: $families families, $((persons - 2 * families)) children, $markers markers; $replicates replicates"
awk -F '\t' '$1 == "overall" { printf "overall p-value: %s (the printed upper tail), %s lower tail, %s two-sided\n", $4, $5, $6 }' "$table"
echo "files in build/example-run:"
printf '  %-24s %s\n' "$output" "the haplotype report and the p-values" \
    "$table" "per marker: the statistic and both tails of the p-values" \
    "$prefix.pvalues.svg" "the p-values along the region" \
    "$prefix.haplotypes.svg" "the haplotype frequencies"
