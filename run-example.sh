#!/usr/bin/env bash
# Builds hapshare if needed and runs it on the bundled example, in a copy of
# examples/ under build/example-run (the program writes its outputs into the
# directory it runs in). Standard input is closed, so the closing
# "Press Enter" returns at once.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh >/dev/null
rm -rf build/example-run
cp -r examples build/example-run
cd build/example-run
../hapshare </dev/null
output=$(awk 'NR == 5 { print $2 }' parameters)
echo
echo "== $output (in build/example-run) =="
if [ -f "$output" ]; then cat "$output"; else echo "(not written)"; fi
table="${output%.*}.pvalues.tsv"
echo
echo "== $table (in build/example-run) =="
if [ -f "$table" ]; then cat "$table"; else echo "(not written)"; fi
