#!/usr/bin/env bash
# The scan workflow (workflow/Snakefile) gives the tables of hapshare-scan on
# one machine, byte for byte: on simulated families over two chromosomes it
# runs once with the local profile (snakemake --cores) and once through a real
# one-node SLURM cluster (scripts/slurm-local.sh, jobs submitted with sbatch
# by the SLURM profile), and markers.tsv and windows.tsv of both are compared
# with those of `hapshare-scan` run directly. The cluster lives in a temporary
# directory and is stopped at the end, however the test ends.
#
# Needs root: apt-get installs snakemake, slurm-wlm and munge when missing,
# and SLURM's daemons run as root. Builds the programs first when they are
# not built. Takes about a minute, most of it Snakemake waiting for SLURM.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
fail() { echo "scan_workflow: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root (SLURM's daemons, apt-get)"
if ! command -v snakemake >/dev/null 2>&1; then
    echo "scan_workflow: installing snakemake with apt-get" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -qq snakemake >/dev/null 2>&1 ||
        { apt-get update -qq && apt-get install -y -qq snakemake >/dev/null; }
fi
scan=$root/build/tools/scan_driver/hapshare-scan
simulate=$root/build/tools/simulate/hapshare-simulate
if [ ! -x "$scan" ] || [ ! -x "$simulate" ]; then scripts/setup.sh; fi

work=$(mktemp -d /tmp/hapshare-scan-workflow.XXXXXX)
export HAPSHARE_SLURM_DIR=$work/cluster
cleanup() {
    "$root/scripts/slurm-local.sh" stop 2>/dev/null || true
    [ -n "${HAPSHARE_KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
started=$(date +%s)

# 80 families over 160 SNPs of the bundled 3 Mb panel, with crossovers along
# its map and an effect at a SNP left untyped; the first 60 SNPs are put on
# chromosome 21, so the scan has two chromosomes of windows.
"$simulate" --out "$work/simulated" --bundled-panel chr20-3mb --families 80 --markers 160 --recombination map \
    --effect-marker random --hide-effect-marker --effect 0.5 --seed 15 >/dev/null
cp "$work/simulated/plink.ped" "$work/data.ped"
awk 'NR <= 60 { $1 = "21" } { print }' "$work/simulated/plink.map" >"$work/data.map"
settings=(--window 20 --step 10 --replicates 400)

# The scan on one machine.
(cd "$work" && "$scan" --file data "${settings[@]}" --out one --threads 4 >one.out) ||
    fail "hapshare-scan failed: $(cat "$work/one.out")"
windows=$(($(wc -l <"$work/one/windows.tsv") - 1))

cat >"$work/config.yaml" <<CONFIG
hapshare_scan: $scan
file: data
window: 20
step: 10
replicates: 400
CONFIG

same_tables() {  # DIR NAME
    local table
    for table in markers.tsv windows.tsv; do
        cmp -s "$work/one/$table" "$work/$1/$table" || fail "$table of the $2 differs from hapshare-scan's"
    done
}

# The workflow on this machine (the local profile).
(cd "$work" && snakemake --snakefile "$root/workflow/Snakefile" --configfile config.yaml \
    --profile "$root/workflow/profiles/local" --cores 4 --config out=local logs=local-logs --quiet >local.out 2>&1) ||
    fail "the workflow failed on this machine (see below)
$(tail -20 "$work/local.out")"
same_tables local "workflow on this machine"

# The workflow through SLURM.
eval "$(scripts/slurm-local.sh start)"
(cd "$work" && snakemake --snakefile "$root/workflow/Snakefile" --configfile config.yaml \
    --profile "$root/workflow/profiles/slurm" --config out=on-slurm --quiet >cluster.out 2>&1) ||
    fail "the workflow failed on SLURM (see below; the cluster's logs are in $HAPSHARE_SLURM_DIR/log)
$(tail -20 "$work/cluster.out")"
same_tables on-slurm "workflow on SLURM"
# Every job went through sbatch: one output file per window, the plan and the gathering.
jobs=$(find "$work/logs/slurm" -name '*.out' | wc -l)
[ "$jobs" -eq $((windows + 2)) ] || fail "SLURM ran $jobs jobs, not the $((windows + 2)) of $windows windows, the plan and the gathering"
for plot in scan.svg scan.qq.svg; do
    [ -s "$work/on-slurm/$plot" ] || fail "the gathering drew no $plot"
done

echo "scan_workflow: $windows windows on 2 chromosomes: the tables of hapshare-scan, of the workflow on this" \
    "machine and of the workflow through SLURM ($jobs jobs) are the same bytes ($(($(date +%s) - started)) s)"
