#!/usr/bin/env bash
# A real one-node SLURM cluster on this machine, for tests of the cluster
# workflow: Debian's slurm-wlm and munge, a private munged, slurmctld and
# slurmd, all with their state, logs, sockets and configuration in one private
# directory, on ports of their own, so that a system SLURM or munge (or another
# copy of this cluster) is left alone.
#
# Usage: scripts/slurm-local.sh start|stop|status|env
#   start   installs slurm-wlm and munge with apt-get when missing (as root),
#           writes a munge key and a slurm.conf for this host with its real core
#           count and memory (slurmd -C), starts munged, slurmctld and slurmd and
#           waits until sinfo shows the node idle; then prints the line that
#           points the SLURM commands at it (as `env` does)
#   stop    cancels the cluster's jobs and stops exactly the daemons start
#           started (by the pids it kept, checked against their command lines)
#   status  says which of the three daemons run and shows sinfo
#   env     prints `export SLURM_CONF=...`: eval "$(scripts/slurm-local.sh env)"
#
# The directory is build/slurm-local in the source tree, or $HAPSHARE_SLURM_DIR.
# SLURM needs root here (slurmd starts jobs as their user), so start and stop
# run as root. There is no accounting database: sacct and Snakemake's built-in
# --slurm do not work on this cluster; submit with sbatch (Snakemake's
# --cluster or a profile).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${HAPSHARE_SLURM_DIR:-$PWD/build/slurm-local}
conf=$dir/etc/slurm.conf
socket=$dir/munge/munge.socket
say() { echo "slurm-local: $*" >&2; }
fail() { say "$*"; exit 1; }

# The pid in FILE when that process is still the daemon this cluster started:
# its command line names this cluster's configuration or socket.
running_pid() {  # FILE
    local pid
    [ -s "$1" ] || return 1
    pid=$(cat "$1")
    [[ $pid =~ ^[0-9]+$ ]] || return 1
    [ -r "/proc/$pid/cmdline" ] || return 1
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -e "$conf" -e "$socket" || return 1
    echo "$pid"
}

stop_daemon() {  # NAME PIDFILE
    local pid waited=0
    if ! pid=$(running_pid "$2"); then
        rm -f "$2"
        return 0
    fi
    kill -TERM "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null && [ $waited -lt 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        say "$1 (pid $pid) did not stop within 10 s; killing it"
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$2"
    say "stopped $1 (pid $pid)"
}

install_packages() {
    local missing=()
    command -v munged >/dev/null 2>&1 || missing+=(munge)
    { command -v slurmctld && command -v slurmd && command -v sbatch; } >/dev/null 2>&1 || missing+=(slurm-wlm)
    [ ${#missing[@]} -eq 0 ] && return 0
    [ "$(id -u)" -eq 0 ] || fail "missing ${missing[*]}; run as root to install them with apt-get"
    say "installing ${missing[*]} with apt-get"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1 ||
        { apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null; }
}

# The first port P from 16817 on with P and P + 1 free, for slurmctld and slurmd.
free_port_pair() {
    local used port
    # Local ports in use, from the kernel's tables: the hex after the colon of
    # each local address.
    used=$(awk '$2 ~ /:/ { sub(/.*:/, "", $2); print $2 }' /proc/net/tcp /proc/net/tcp6 2>/dev/null |
        while read -r hex; do echo $((16#$hex)); done | sort -u)
    for ((port = 16817; port < 17817; port += 2)); do
        if ! grep -qx -e "$port" -e "$((port + 1))" <<<"$used"; then
            echo "$port"
            return 0
        fi
    done
    fail "no free pair of ports between 16817 and 17817"
}

write_config() {
    local node host port cpus memory
    node=$(slurmd -C | head -1)  # NodeName=HOST CPUs=.. Boards=.. ... RealMemory=..
    [[ $node == NodeName=* ]] || fail "slurmd -C gave no node line: $node"
    host=${node#NodeName=}
    host=${host%% *}
    cpus=$(grep -o 'CPUs=[0-9]*' <<<"$node" | cut -d= -f2)
    memory=$(grep -o 'RealMemory=[0-9]*' <<<"$node" | cut -d= -f2)
    port=$(free_port_pair)
    cat >"$conf" <<EOF
# A one-node cluster written by scripts/slurm-local.sh; everything it keeps
# lies under $dir.
ClusterName=hapshare-local
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
# No cgroups (containers often lack them) and no accounting database.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
# Without a default, memory counted as a resource gives every job that asks for
# none the whole node, and jobs run one at a time.
DefMemPerCPU=$((memory / cpus))
ReturnToService=2
SlurmdTimeout=60
InactiveLimit=0
MinJobAge=300
KillWait=10
$node NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=local Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
}

node_state() { SLURM_CONF=$conf sinfo -h -N -o %t 2>/dev/null | head -1; }

start() {
    [ "$(id -u)" -eq 0 ] || fail "start needs root (slurmd runs jobs as their user)"
    install_packages
    if running_pid "$dir/run/slurmctld.pid" >/dev/null || running_pid "$dir/run/slurmd.pid" >/dev/null ||
        running_pid "$dir/run/munged.pid" >/dev/null; then
        fail "a cluster already runs from $dir; stop it first (scripts/slurm-local.sh stop)"
    fi
    mkdir -p "$dir"/{etc,munge,state,spool,run,log}
    chmod 755 "$dir"/munge  # clients reach the socket; the key itself is mode 400
    if [ ! -s "$dir/munge/munge.key" ]; then
        dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
        chmod 400 "$dir/munge/munge.key"
    fi
    write_config

    # --force: munged refuses a socket directory that is not its own system one.
    munged --force --socket="$socket" --key-file="$dir/munge/munge.key" --pid-file="$dir/run/munged.pid" \
        --log-file="$dir/log/munged.log" --seed-file="$dir/munge/munged.seed" 2>>"$dir/log/start.log" ||
        fail "munged did not start (see $dir/log/munged.log and $dir/log/start.log)"
    # -c: a clean cluster every time, without the jobs of an earlier one.
    slurmctld -c -f "$conf" 2>>"$dir/log/start.log" || fail "slurmctld did not start (see $dir/log/slurmctld.log)"
    slurmd -f "$conf" 2>>"$dir/log/start.log" || fail "slurmd did not start (see $dir/log/slurmd.log)"

    local state waited=0
    while :; do
        state=$(node_state || true)
        case $state in
            idle | mix | alloc) break ;;
            down* | drain* | drng*)
                SLURM_CONF=$conf scontrol update nodename=ALL state=resume >/dev/null 2>&1 || true ;;
        esac
        [ $waited -lt 600 ] || fail "the node is not idle after 60 s (state \"$state\"; see $dir/log)"
        sleep 0.1
        waited=$((waited + 1))
    done
    say "up in $dir: $(SLURM_CONF=$conf sinfo -h -N -o '%N %c CPUs %m MB, %t')"
    echo "export SLURM_CONF=$conf"
}

stop() {
    if [ -f "$conf" ] && running_pid "$dir/run/slurmctld.pid" >/dev/null; then
        SLURM_CONF=$conf scancel --full --partition=local >/dev/null 2>&1 || true
    fi
    stop_daemon slurmd "$dir/run/slurmd.pid"
    stop_daemon slurmctld "$dir/run/slurmctld.pid"
    stop_daemon munged "$dir/run/munged.pid"
}

status() {
    local name pid
    for name in munged slurmctld slurmd; do
        if pid=$(running_pid "$dir/run/$name.pid"); then say "$name runs (pid $pid)"; else say "$name is not running"; fi
    done
    if [ -f "$conf" ]; then SLURM_CONF=$conf sinfo 2>/dev/null || true; fi
}

case ${1:-} in
    start) start ;;
    stop) stop ;;
    status) status ;;
    env) echo "export SLURM_CONF=$conf" ;;
    *) fail "usage: scripts/slurm-local.sh start|stop|status|env" ;;
esac
