#!/usr/bin/env bash
# The guide's Slurm job array run for real, with its own example job script:
# a private single-node cluster on loopback (its own munge key and socket,
# its own slurm.conf, ports, state and spool folders), values cut into
# pieces between lines, one array task per piece. The answers joined in
# piece order must be one run's; a piece with a token that is not a number,
# or whose answers cannot be written, must fail its task with the program's
# message in the task's log and make `sbatch --wait` fail.
# Usage: tests/slurm_job_array_test.sh PROGRAM JOB_SCRIPT   (ctest runs it natively, as root)
set -euo pipefail
program=$(realpath "$1")
job_script=$(realpath "$2")
# shellcheck source-path=SCRIPTDIR source=support/loopback_ports.sh
source "$(dirname "$0")/support/loopback_ports.sh"

skip() {
  echo "SKIP: $*" >&2
  exit 77
}

# Jobs run as the user who submits them, which slurmd can do only as root.
[ "$(id -u)" -eq 0 ] || skip "slurmd runs jobs only as root; run this test as root"
# scripts/test.sh installs these; a bare ctest on a machine without them skips.
for tool in mungekey munged munge; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (bash scripts/install-deps.sh munge)"
done
for tool in slurmctld slurmd sbatch sinfo scancel; do
  command -v "$tool" >/dev/null \
    || skip "$tool is not installed (bash scripts/install-deps.sh slurmctld slurmd slurm-client)"
done

# Settings from a job this test might itself run in belong to another cluster.
while read -r name; do
  unset "$name"
done < <(compgen -e | grep '^SLURM_' || true)

work=$(mktemp -d)
munged_pid=
slurmctld_pid=
slurmd_pid=
stop() {
  if [ -n "$1" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
cleanup() {
  # A job left by a failed check must not outlive its cluster: every job on
  # this private controller is this test's.
  if [ -n "$slurmctld_pid" ] && kill -0 "$slurmctld_pid" 2>/dev/null; then
    timeout 10 scancel --user="$(id -un)" 2>/dev/null || true
  fi
  stop "$slurmd_pid"
  stop "$slurmctld_pid"
  stop "$munged_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir "$work/state" "$work/spool" "$work/pieces" "$work/bad_pieces"

# munge: its own key, socket, pid, seed and log. --force: the socket's
# folder is not open to other users, who have no business here.
mungekey --create --keyfile="$work/munge.key"
munged --foreground --force --key-file="$work/munge.key" --socket="$work/munge.socket" \
  --pid-file="$work/munged.pid" --seed-file="$work/munged.seed" --log-file="$work/munged.log" \
  2>>"$work/munged.log" &
munged_pid=$!
for _ in $(seq 50); do
  munge --socket="$work/munge.socket" --no-input >/dev/null 2>&1 && break
  kill -0 "$munged_pid" 2>/dev/null || break
  sleep 0.1
done
munge --socket="$work/munge.socket" --no-input >/dev/null 2>&1 \
  || skip "munged could not be started: $(tail -n 5 "$work/munged.log")"

# Names of the cluster's own, whatever this machine's host name is:
# slurmctld takes "localhost" as its own, and slurmd is told its node's.
node=cofactor-test-node
export SLURM_CONF=$work/slurm.conf
write_slurm_conf() {
  cat >"$SLURM_CONF" <<EOF
ClusterName=cofactor-test
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$1
SlurmdPort=$2
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge.socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
MailProg=/bin/true
MessageTimeout=10
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=10 State=UP
EOF
}

node_idle() {
  [ "$(sinfo --noheader --nodes="$node" --format=%t 2>/dev/null)" = idle ]
}

# Starts both daemons on ports nothing listens on and waits for the node
# to take jobs; another program may take a port first, so a bind that fails
# is tried again on others.
start_slurm() {
  local ctld_port slurmd_port
  for _ in 1 2 3 4 5; do
    ctld_port=$(unused_loopback_port)
    slurmd_port=$(unused_loopback_port)
    [ "$ctld_port" -eq "$slurmd_port" ] && continue
    write_slurm_conf "$ctld_port" "$slurmd_port"
    rm -f "$work/slurmctld.log" "$work/slurmd.log"
    slurmctld -D >/dev/null 2>>"$work/slurmctld.log" &
    slurmctld_pid=$!
    slurmd -D -N "$node" >/dev/null 2>>"$work/slurmd.log" &
    slurmd_pid=$!
    for _ in $(seq 100); do
      if port_accepts "$ctld_port" && node_idle; then
        return 0
      fi
      if ! kill -0 "$slurmctld_pid" 2>/dev/null || ! kill -0 "$slurmd_pid" 2>/dev/null; then
        break
      fi
      sleep 0.2
    done
    stop "$slurmd_pid"
    slurmd_pid=
    stop "$slurmctld_pid"
    slurmctld_pid=
    grep -q 'Address already in use' "$work/slurmctld.log" "$work/slurmd.log" || break
  done
  return 1
}
start_slurm || skip "Slurm could not be started: slurmctld says: $(tail -n 5 "$work/slurmctld.log");" \
  "slurmd says: $(tail -n 5 "$work/slurmd.log")"

# The job script runs `cofactor-count` from the PATH the job inherits.
PATH="$(dirname "$program"):$PATH"
export PATH
pieces=6
last_task=$((pieces - 1))

# Cuts values into the pieces folder as the guide does.
cut_pieces() {
  split --number="l/$pieces" --numeric-suffixes --suffix-length=3 "$1" "$2/values."
}

# Submits the array over a pieces folder, from the work folder where the
# logs land; prints the job id and leaves sbatch's status in job_status.
job_status=
submit() {
  job_status=0
  (cd "$work" && timeout 120 sbatch --parsable --wait --array="0-$last_task" "$job_script" "$1") \
    >"$work/job_id" 2>"$work/sbatch.err" || job_status=$?
}
task_log() {
  echo "$work/cofactor-count-$(cut -d';' -f1 "$work/job_id")_$1.log"
}
# Prints the tasks, other than the one given, whose logs are not empty.
other_tasks_with_messages() {
  local task
  for task in $(seq 0 "$last_task"); do
    [ "$task" -eq "$1" ] && continue
    [ -s "$(task_log "$task")" ] && echo "$task: $(cat "$(task_log "$task")")"
  done
  true
}

awk -v values=1000000 -f "$(dirname "$0")/support/value_lines.awk" >"$work/values.txt"
"$program" --no-count <"$work/values.txt" >"$work/one_run.txt"

cut_pieces "$work/values.txt" "$work/pieces"
submit pieces
if [ "$job_status" -ne 0 ]; then
  echo "sbatch --wait exited with $job_status: $(cat "$work/sbatch.err")" >&2
  for task in $(seq 0 "$last_task"); do
    echo "task $task's log: $(cat "$(task_log "$task")" 2>&1)" >&2
  done
  exit 1
fi
cat "$work"/pieces/answers.??? >"$work/joined.txt"
if ! cmp "$work/one_run.txt" "$work/joined.txt"; then
  echo "answers joined from the array's tasks differ from one run's" >&2
  exit 1
fi
noisy=$(other_tasks_with_messages -1)
if [ -n "$noisy" ]; then
  echo "tasks that succeeded left messages in their logs: $noisy" >&2
  exit 1
fi
echo "$pieces array tasks: $(wc -l <"$work/joined.txt") answers, as one run gives"

# Submits an array in which one task must fail with a message: sbatch
# --wait fails with the program's status, that task's log holds the
# message, and no other task says anything.
expect_one_task_fails() {
  local folder=$1 task=$2 expected=$3
  submit "$folder"
  if [ "$job_status" -ne 1 ]; then
    echo "sbatch --wait exited with $job_status for a task that failed, not 1: $(cat "$work/sbatch.err")" >&2
    exit 1
  fi
  if ! grep -qxF "$expected" "$(task_log "$task")"; then
    echo "task $task's log does not hold '$expected'; it holds:" >&2
    cat "$(task_log "$task")" >&2
    exit 1
  fi
  noisy=$(other_tasks_with_messages "$task")
  if [ -n "$noisy" ]; then
    echo "tasks other than $task left messages: $noisy" >&2
    exit 1
  fi
  echo "task $task fails the job with: $expected"
}

# A token that is not a number inside a piece, not at its start: the line
# is counted from the start of its piece, which grep finds on its own.
bad_line=$(($(wc -l <"$work/values.txt") * 2 / 5))
awk -v bad_line="$bad_line" 'NR == bad_line { print "7 abc 9"; next } { print }' \
  "$work/values.txt" >"$work/bad_values.txt"
cut_pieces "$work/bad_values.txt" "$work/bad_pieces"
IFS=: read -r bad_piece piece_line _ < <(grep -n -w abc "$work"/bad_pieces/values.*)
bad_task=$((10#${bad_piece##*.}))
expect_one_task_fails bad_pieces "$bad_task" "cofactor-count: not a number at line $piece_line: 'abc'"

# Answers that cannot be written: one piece's answers go to a full disk.
rm "$work"/pieces/answers.*
full_task=$((pieces - 2))
ln -s /dev/full "$work/pieces/answers.$(printf '%03d' "$full_task")"
expect_one_task_fails pieces "$full_task" "cofactor-count: write error: No space left on device"
