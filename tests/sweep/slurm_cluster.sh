#!/usr/bin/env bash
# The sweep on a real Slurm cluster: starts a one-node cluster on this machine (munged, slurmctld
# and slurmd on localhost, every file in a temporary directory), submits a 4-task array through
# 'sweep slurm', requeues one task while its run is part-way, and checks that every run reaches
# G generations with the same files as a local sweep; then the runs' assessments as an array job
# through 'sweep assess --slurm', the same files and tables as assessed here. The daemons are
# stopped at the end, pass or fail. Needs root: it installs Debian's slurm-wlm and munge with apt-get when they are missing.
# Usage: slurm_cluster.sh PATH-TO-EVOLVE   (KEEP=1 keeps the cluster's files and the runs)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$(dirname "$here")")
source "$here/lib.sh"
EVOLVE=$(realpath "${1:?usage: slurm_cluster.sh PATH-TO-EVOLVE}")
ASSESS=$(dirname "$EVOLVE")/assess
export EVOLVE ASSESS
readonly SWEEP=$repo/scripts/sweep
readonly MAPS=("$repo/maps/small.map" "$repo/maps/open.map")
readonly G=6               # enough generations to catch a task part-way
readonly REQUEUED_TASK=1   # its run is open/seed-2 (runs are listed by map, then seed)
readonly JOB_WAIT=600      # seconds the whole job may take
readonly PORTS=(16817 16818)

# --- Packages ---------------------------------------------------------------------------------

install_missing_packages() {
  local -a missing=()
  command -v slurmctld >/dev/null && command -v slurmd >/dev/null && command -v sbatch >/dev/null ||
    missing+=(slurm-wlm)
  command -v munged >/dev/null || missing+=(munge)
  command -v parallel >/dev/null || missing+=(parallel)
  command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
  [ ${#missing[@]} -eq 0 ] && return
  echo "installing ${missing[*]}"
  apt-get update >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
}

# --- The cluster: configuration, start, stop ----------------------------------------------------

# Writes a munge key and a one-node slurm.conf for localhost into $CLUSTER. The plugins need no
# cgroups (processes are tracked through /proc), so the cluster runs inside a container too. A
# requeued job waits for the credential lifetime before it starts again; 10 s keeps the test short.
write_configuration() {
  mkdir -m 700 "$CLUSTER/munge"
  mkdir -m 755 "$CLUSTER/socket"
  mkdir "$CLUSTER/state" "$CLUSTER/spool" "$CLUSTER/log"
  head -c 1024 /dev/urandom >"$CLUSTER/munge/munge.key"
  chmod 600 "$CLUSTER/munge/munge.key"
  cat >"$CLUSTER/slurm.conf" <<EOF
ClusterName=sweeptest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=${PORTS[0]}
SlurmdPort=${PORTS[1]}
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$CLUSTER/socket/munge.socket,cred_expire=10
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$CLUSTER/state
SlurmdSpoolDir=$CLUSTER/spool
SlurmctldPidFile=$CLUSTER/slurmctld.pid
SlurmdPidFile=$CLUSTER/slurmd.pid
SlurmctldLogFile=$CLUSTER/log/slurmctld.log
SlurmdLogFile=$CLUSTER/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MailProg=/bin/true
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
}

# Starts munged, slurmctld and slurmd, and waits (up to a minute) for the node to be idle.
start_cluster() {
  local port
  for port in "${PORTS[@]}"; do
    ! (: </dev/tcp/127.0.0.1/"$port") 2>/dev/null || { echo "port $port is in use: is another cluster running?"; return 1; }
  done
  munged --key-file="$CLUSTER/munge/munge.key" --socket="$CLUSTER/socket/munge.socket" \
    --pid-file="$CLUSTER/munge/munged.pid" --log-file="$CLUSTER/munge/munged.log" \
    --seed-file="$CLUSTER/munge/munged.seed"
  slurmctld -f "$CLUSTER/slurm.conf"
  slurmd -f "$CLUSTER/slurm.conf" -N localhost
  if ! wait_until 60 node_idle; then
    echo "the node did not become idle; sinfo says: $(sinfo -h -o '%t %E' 2>&1)"
    tail -n 20 "$CLUSTER"/log/*.log
    return 1
  fi
}

node_idle() {
  [ "$(sinfo -h -n localhost -o %t 2>/dev/null)" = idle ]
}

# Cancels what is left of the test's job, then stops the daemons this script started, by the
# process ids in their pid files, and removes the cluster's files.
stop_cluster() {
  if [ -n "${JOB:-}" ] && [ -n "$(squeue -h -j "$JOB" 2>/dev/null)" ]; then
    scancel "$JOB" || true
    wait_until 60 job_gone || echo "job $JOB still listed after scancel"
  fi
  local daemon pid
  for daemon in slurmd slurmctld munge/munged; do
    [ -f "$CLUSTER/$daemon.pid" ] || continue
    pid=$(cat "$CLUSTER/$daemon.pid")
    kill "$pid" 2>/dev/null || continue
    wait_until 30 not kill -0 "$pid" 2>/dev/null || echo "$daemon (pid $pid) did not stop"
  done
  [ -n "${KEEP:-}" ] || rm -rf "$CLUSTER" "$WORK"
}

job_gone() {
  [ -z "$(squeue -h -j "$JOB" 2>/dev/null)" ]
}

# --- The job --------------------------------------------------------------------------------------

# True when run directory $1 has saved a generation and is not yet through.
part_way() {
  local at
  at=$(generation "$1")
  [ "$at" -gt 0 ] && [ "$at" -lt "$G" ]
}

# Prints "<task> <state> <exit code>" for every task of the job, from the controller's records.
task_states() {
  scontrol -o show job "$JOB" | sed -E 's/.*ArrayTaskId=([0-9]+) .*JobState=([A-Z_]+) .*ExitCode=([0-9:]+) .*/\1 \2 \3/' |
    sort -n
}

test_array_job() {
  "$SWEEP" init --maps "${MAPS[@]}" --seeds 1-2 --dir "$WORK/reference" >/dev/null
  check "the local sweep" "$SWEEP" run --dir "$WORK/reference" --generations "$G" >/dev/null
  "$SWEEP" init --maps "${MAPS[@]}" --seeds 1-2 --dir "$WORK/cluster" >/dev/null

  JOB=$("$SWEEP" slurm --dir "$WORK/cluster" --generations "$G" --max-running 2 --partition debug --time 30:00)
  check "sweep slurm prints a job id" test -n "$JOB"
  echo "job $JOB submitted"
  check "at most two tasks at once" grep -q "ArrayTaskThrottle=2" <(scontrol show job "$JOB")

  # Requeue one task while its run is part-way: Slurm kills it and starts it again later.
  local run=$WORK/cluster/open/seed-2
  check "task $REQUEUED_TASK gets part-way" wait_until "$JOB_WAIT" part_way "$run"
  local at_requeue
  at_requeue=$(generation "$run")
  scontrol requeue "${JOB}_$REQUEUED_TASK"
  echo "task $REQUEUED_TASK requeued with its run at generation $at_requeue"

  check "the job ends within $JOB_WAIT s" wait_until "$JOB_WAIT" job_finished
  check "every task completed" test "$(task_states)" = "$(printf '%s COMPLETED 0:0\n' 0 1 2 3)"
  local out=$WORK/cluster/slurm/${JOB}_$REQUEUED_TASK.out
  check "the requeued task ran twice" grep -q "restart 1" "$out"
  check "the requeued task resumed its run part-way" \
    grep -qE "open/seed-2: resuming at generation [1-$((G - 1))], running to generation $G" "$out"
  check "every run at generation $G" all_at "$WORK/cluster" "$G"
  check "the cluster's runs equal the local sweep's" same_runs "$WORK/reference" "$WORK/cluster"
}

# The runs' genomes tried on another map by an array job, as 'sweep assess' tries them here.
test_assess_job() {
  local -a assess=(assess --maps "${MAPS[1]}" --trials 2 --seed 5)
  JOB=$("$SWEEP" "${assess[@]}" --dir "$WORK/cluster" --slurm --max-running 2 --partition debug --time 30:00)
  check "sweep assess --slurm prints a job id" test -n "$JOB"
  echo "assess job $JOB submitted"
  check "the assess job ends within $JOB_WAIT s" wait_until "$JOB_WAIT" job_finished
  check "every assess task completed" test "$(task_states)" = "$(printf '%s COMPLETED 0:0\n' 0 1 2 3)"
  check "the tables from the tasks' assessments" "$SWEEP" "${assess[@]}" --dir "$WORK/cluster" >/dev/null
  check "the same assessed locally" "$SWEEP" "${assess[@]}" --dir "$WORK/reference" >/dev/null
  local run file
  for run in "$WORK"/reference/*/seed-*; do
    for file in assess-open.csv assess-open+random.csv; do
      check "${run#"$WORK"/reference/}/$file as here" cmp -s "$run/$file" "$WORK/cluster/${run#"$WORK"/reference/}/$file"
    done
  done
  check "the tables as here" cmp -s "$WORK/reference/summary-assess-tests.csv" "$WORK/cluster/summary-assess-tests.csv"
}

# True when no task of the job is pending, running or being requeued.
job_finished() {
  local states
  states=$(task_states) && [ -n "$states" ] || return 1
  ! grep -qvE ' (COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY) ' <<<"$states"
}

# --- Main -----------------------------------------------------------------------------------------

[ "$(id -u)" -eq 0 ] || { echo "the Slurm test needs root (it starts the daemons as root)"; exit 1; }
install_missing_packages
CLUSTER=$(mktemp -d /tmp/sweep-slurm.XXXXXX)
WORK=$(mktemp -d)
chmod 755 "$CLUSTER"
export SLURM_CONF=$CLUSTER/slurm.conf
JOB=""
trap stop_cluster EXIT
write_configuration
start_cluster
test_array_job
test_assess_job
report
