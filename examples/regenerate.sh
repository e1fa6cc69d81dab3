#!/usr/bin/env bash
# Regenerates the bundled example with hapshare-simulate (built first when
# needed): 150 families of 2 or 3 children; 16 markers, SNPs 161 to 176 of the
# bundled chromosome 20 panel (2,142,148 to 2,146,407 bp, where the second
# block of linkage disequilibrium gives way to a recombination hot spot); each
# ALT allele of marker 12 adds 0.25 to the trait (noise standard deviation 1);
# 2% of genotypes untyped and 0.5% half-typed; 1000 replicates, segment length
# 4, no merging. A test checks that this command gives the committed files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
build/tools/simulate/hapshare-simulate --out examples --seed 9 --families 150 --children 2..3 --markers 16 --start 161 --effect-marker 12 --effect 0.25 --missing 0.02 --half-missing 0.005 --replicates 1000 --segment-length 4
