#!/usr/bin/env bash
# Kills hapshare at random moments of a run of about 4 seconds (3000 families,
# 60 markers, merging on, 40000 replicates, one thread) and checks after every
# kill that the run directory holds either the earlier run's complete outputs
# (report, mergerare.txt, results table) or the new run's, never a mixture,
# and no temporary file. Most kills are SIGKILL; every third is SIGTERM or
# SIGINT, which the program catches to remove what it holds. A SIGKILL may
# leave an empty lock file, which never blocks a later run and is removed by
# it; the script counts those and removes them.
# Usage: scripts/kill-test.sh [KILLS] (default 30). Needs the build of
# scripts/setup.sh.
set -euo pipefail
set -m  # background jobs in their own process group, SIGINT not ignored
cd "$(dirname "$0")/.."
kills=${1:-30}
scripts/setup.sh >/dev/null
program=$PWD/build/hapshare
work=$(mktemp -d "${TMPDIR:-/tmp}/hapshare-kill-XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$(date +%s)

build/tools/simulate/hapshare-simulate --out "$work/run" --seed 3 --families 3000 --markers 60 \
    --replicates 40000 --merge --rare-cutoff 0.01 --missing 0.03 --half-missing 0.01 \
    --effect-marker 30 --effect 0.3 >/dev/null
cd "$work/run"
rm -f plink.ped plink.map run-info.txt
outputs=(results.txt mergerare.txt results.pvalues.tsv)
inputs=(parameters families.txt)

# The earlier run: 1000 replicates, so that its p-values, report and table
# differ from the new run's.
cp parameters ../parameters.new
sed '15s/.*/1000/' ../parameters.new >parameters
"$program" --threads 1 </dev/null >/dev/null
mkdir ../earlier ../new
cp "${outputs[@]}" ../earlier/
cp ../parameters.new parameters
begin=$(date +%s%N)
"$program" --threads 1 </dev/null >/dev/null
duration_ms=$(( ($(date +%s%N) - begin) / 1000000 ))
cp "${outputs[@]}" ../new/
echo "a whole run takes ${duration_ms} ms; killing it ${kills} times"

failures=0 earlier_count=0 new_count=0 stale_locks=0
for ((k = 1; k <= kills; ++k)); do
    cp ../earlier/* .
    case $((k % 6)) in
        0) signal=TERM ;;
        3) signal=INT ;;
        *) signal=KILL ;;
    esac
    # Uniform over the run and a little after it (a loaded machine runs it
    # more slowly), the same moments every time.
    delay=$(awk -v k="$k" -v d="$duration_ms" 'BEGIN { srand(1000 + k); printf "%.3f", rand() * d * 1.15 / 1000 }')
    "$program" --threads 1 </dev/null >/dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    kill -s "$signal" "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    # Each output as the earlier run's (e), the new run's (n), both (b: the
    # merged table is the same in both runs) or neither (?).
    state=""
    for f in "${outputs[@]}"; do
        mark="?"
        cmp -s "$f" "../earlier/$f" && mark=e
        cmp -s "$f" "../new/$f" && { [ "$mark" = e ] && mark=b || mark=n; }
        state+=$mark
    done
    extra=()
    for entry in .[!.]* *; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        case " ${inputs[*]} ${outputs[*]} " in *" $entry "*) continue ;; esac
        if [ "$signal" = KILL ] && [[ "$entry" == .*.lock ]] && [ ! -s "$entry" ]; then
            stale_locks=$((stale_locks + 1))
            rm -f "$entry"
            continue
        fi
        extra+=("$entry")
    done
    verdict=ok
    outcome=mixed
    [[ "$state" =~ ^[eb]+$ ]] && outcome=earlier
    [[ "$state" =~ ^[nb]+$ ]] && outcome=new
    case $outcome in
        earlier) earlier_count=$((earlier_count + 1)) ;;
        new) new_count=$((new_count + 1)) ;;
        *) verdict="MIXED OUTPUTS ($state)" ;;
    esac
    if [ ${#extra[@]} -gt 0 ]; then verdict="LEFT ${extra[*]}"; fi
    printf 'kill %2d: SIG%-4s after %6.3f s: %-7s %s\n' "$k" "$signal" "$delay" "$outcome" "$verdict"
    if [ "$verdict" != ok ]; then
        failures=$((failures + 1))
        rm -f "${extra[@]}"
    fi
done
echo "earlier outputs kept: $earlier_count; new outputs complete: $new_count; empty lock files after SIGKILL: $stale_locks"
echo "took $(( $(date +%s) - started )) s"
if [ "$failures" -gt 0 ]; then
    echo "kill test: $failures of $kills kills left mixed outputs or a temporary file" >&2
    exit 1
fi
echo "kill test passed"
