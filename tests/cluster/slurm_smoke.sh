#!/usr/bin/env bash
# shellcheck disable=SC2016  # the jobs' shells expand their own variables
# The one-node SLURM cluster of scripts/slurm-local.sh runs real jobs: it comes
# up with this machine's cores, a job submitted with `sbatch --wait` runs and
# passes its exit status back, and the tasks of a job array run side by side.
# The cluster lives in a temporary directory and is stopped at the end, however
# the test ends. Needs root (apt-get installs slurm-wlm and munge when missing);
# takes about 15 s.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

work=$(mktemp -d /tmp/hapshare-slurm-smoke.XXXXXX)
export HAPSHARE_SLURM_DIR=$work/cluster
cleanup() {
    "$root/scripts/slurm-local.sh" stop 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "slurm_smoke: $*" >&2; exit 1; }

eval "$(scripts/slurm-local.sh start)"
[ "$SLURM_CONF" = "$HAPSHARE_SLURM_DIR/etc/slurm.conf" ] || fail "start printed SLURM_CONF=$SLURM_CONF"
cd "$work"

cpus=$(sinfo -h -N -o %c)
[ "$cpus" = "$(nproc --all)" ] || fail "the node has $cpus CPUs, the machine $(nproc --all)"

# One job, waited for: its output, and a failing job's status passed back.
sbatch --quiet --wait -o single.out --wrap 'echo "job $SLURM_JOB_ID ran in $PWD"' ||
    fail "sbatch --wait failed (see $HAPSHARE_SLURM_DIR/log)"
grep -qx "job [0-9]* ran in $work" single.out || fail "unexpected output of the single job: $(cat single.out)"
status=0
sbatch --quiet --wait -o failing.out --wrap 'exit 3' || status=$?
[ "$status" -eq 3 ] || fail "sbatch --wait gave status $status for a job that exited with 3"

# A job array of four tasks, each two seconds long: all four must have run
# at the same time, as the workflow's windows will.
job=$(sbatch --parsable --array=1-4 -o 'task_%a.out' \
    --wrap 'date +%s.%N; echo "task $SLURM_ARRAY_TASK_ID of $SLURM_ARRAY_JOB_ID"; sleep 2; date +%s.%N')
for ((waited = 0; waited < 600; ++waited)); do
    [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && break
    sleep 0.1
done
[ -z "$(squeue -h -j "$job")" ] || fail "the job array $job is still queued after 60 s"
latest_start=0 earliest_end=
for task in 1 2 3 4; do
    [ -f "task_$task.out" ] || fail "task $task of the array wrote nothing"
    [ "$(sed -n 2p "task_$task.out")" = "task $task of $job" ] || fail "task $task wrote: $(cat "task_$task.out")"
    start=$(sed -n 1p "task_$task.out") end=$(sed -n 3p "task_$task.out")
    latest_start=$(awk -v a="$latest_start" -v b="$start" 'BEGIN { print (b > a ? b : a) }')
    earliest_end=$(awk -v a="${earliest_end:-$end}" -v b="$end" 'BEGIN { print (b < a ? b : a) }')
done
awk -v s="$latest_start" -v e="$earliest_end" 'BEGIN { exit !(s < e) }' ||
    fail "the array's tasks ran one after another, not side by side"
echo "slurm_smoke: the cluster ran a waited job, a failing one and a job array of 4 side by side"
