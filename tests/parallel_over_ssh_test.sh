#!/usr/bin/env bash
# GNU parallel spreading values over hosts with --sshlogin, as the README
# shows: a private sshd on a loopback port stands for the remote hosts,
# reached by two names (127.0.0.1 and localhost) beside this host (":").
# The answers joined in order must be one run's; a piece with a token that
# is not a number must fail its job with the program's message, sent back
# over ssh, and make parallel fail.
# Usage: tests/parallel_over_ssh_test.sh PROGRAM   (ctest runs it natively)
set -euo pipefail
program=$(realpath "$1")  # the remote PATH does not hold the build directory
# shellcheck source-path=SCRIPTDIR source=support/loopback_ports.sh
source "$(dirname "$0")/support/loopback_ports.sh"
sshd=/usr/sbin/sshd

skip() {
  echo "SKIP: $*" >&2
  exit 77
}

# scripts/test.sh installs these; a bare ctest on a machine without them skips.
command -v parallel >/dev/null || skip "GNU parallel is not installed (bash scripts/install-deps.sh parallel)"
parallel --version 2>/dev/null | grep -q '^GNU parallel' \
  || { echo "parallel is not GNU parallel (Debian package: parallel)" >&2; exit 1; }
for tool in ssh ssh-keygen; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (bash scripts/install-deps.sh openssh-client)"
done
[ -x "$sshd" ] || skip "$sshd is not installed (bash scripts/install-deps.sh openssh-server)"
# sshd will not start without its privilege separation directory.
if [ ! -d /run/sshd ]; then
  mkdir -m 0755 /run/sshd 2>/dev/null || skip "/run/sshd is missing and cannot be made, so sshd cannot start"
fi

work=$(mktemp -d)
sshd_pid=
cleanup() {
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

user=$(id -un)
ssh-keygen -q -t ed25519 -N '' -C 'test host' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -C 'test login' -f "$work/login_key"
cp "$work/login_key.pub" "$work/authorized_keys"

# Starts sshd on a port nothing listens on; another program may take the
# port first, so a bind that fails is tried again on another.
start_sshd() {
  local port
  for _ in 1 2 3 4 5; do
    port=$(unused_loopback_port)
    cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
AllowUsers $user
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
StrictModes no
UsePAM no
LogLevel VERBOSE
EOF
    "$sshd" -t -f "$work/sshd_config" 2>"$work/sshd.log" \
      || skip "sshd does not accept its configuration here: $(cat "$work/sshd.log")"
    "$sshd" -D -e -f "$work/sshd_config" >/dev/null 2>"$work/sshd.log" &
    sshd_pid=$!
    for _ in $(seq 100); do
      if port_accepts "$port"; then
        echo "$port"
        return 0
      fi
      kill -0 "$sshd_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
    sshd_pid=
    grep -q 'Address already in use' "$work/sshd.log" || break
  done
  return 1
}
# Not in a command substitution: the daemon's pid must reach cleanup.
start_sshd >"$work/port" || skip "sshd could not be started: $(cat "$work/sshd.log")"
port=$(cat "$work/port")

# Host keys are checked as for any host: the daemon's key, known under both
# names at its port.
read -r key_type key_text _ <"$work/host_key.pub"
echo "[127.0.0.1]:$port,[localhost]:$port $key_type $key_text" >"$work/known_hosts"
cat >"$work/ssh_config" <<EOF
Host 127.0.0.1 localhost
  Port $port
  User $user
  AddressFamily inet
  IdentityFile $work/login_key
  IdentitiesOnly yes
  BatchMode yes
  StrictHostKeyChecking yes
  UserKnownHostsFile $work/known_hosts
  GlobalKnownHostsFile /dev/null
  ConnectTimeout 10
  LogLevel ERROR
EOF
ssh_command="ssh -F $work/ssh_config"

# A login the daemon refuses (a locked account, no shell) is this machine's
# setting, not the program's fault.
for host in 127.0.0.1 localhost; do
  $ssh_command "$host" true </dev/null 2>"$work/login.err" \
    || skip "cannot log in over ssh to $host as $user: $(cat "$work/login.err"); sshd says: $(tail -n 5 "$work/sshd.log")"
done

# The README's command: 2 jobs at a time on each name for the daemon, and
# blocks small enough that every host gets some of a few megabytes.
block=256k
over_ssh() {
  local logins=$1
  parallel --will-cite --pipe --keep-order --block "$block" --sshlogin "$logins" --ssh "$ssh_command" \
    --joblog "$work/jobs.log" "$program" --no-count
}

awk -v values=200000 -f "$(dirname "$0")/support/value_lines.awk" >"$work/values.txt"
"$program" --no-count <"$work/values.txt" >"$work/one_run.txt"

logins=":,2/127.0.0.1,2/localhost"
over_ssh "$logins" <"$work/values.txt" >"$work/joined.txt"
if ! cmp "$work/one_run.txt" "$work/joined.txt"; then
  echo "answers joined from the hosts differ from one run's" >&2
  exit 1
fi
# Host is the joblog's 2nd column: both names for the daemon took blocks.
for host in 127.0.0.1 localhost; do
  if ! awk -F'\t' -v host="$host" 'NR > 1 && $2 == host { found = 1 } END { exit !found }' "$work/jobs.log"; then
    echo "no block went to $host over ssh; the job log:" >&2
    cat "$work/jobs.log" >&2
    exit 1
  fi
done
echo "$(($(wc -l <"$work/jobs.log") - 1)) blocks over $logins: $(wc -l <"$work/joined.txt") answers, as one run gives"

# A token that is not a number in the middle of the input: its block's job
# fails, and only that one, with the line counted from the start of its
# block. Only the daemon's names run jobs: the message comes over ssh. The blocks are cut the same way as above, so where each starts
# comes from their line counts.
bad_line=$(($(wc -l <"$work/values.txt") / 2))
awk -v bad_line="$bad_line" 'NR == bad_line { print "7 abc 9"; next } { print }' \
  "$work/values.txt" >"$work/bad_values.txt"
expected_line=$(parallel --will-cite --pipe --keep-order --block "$block" wc -l <"$work/bad_values.txt" \
  | awk -v bad_line="$bad_line" '{ if (before + $1 >= bad_line) { print bad_line - before; exit } before += $1 }')
expected="cofactor-count: not a number at line $expected_line: 'abc'"

status=0
over_ssh 2/127.0.0.1,2/localhost <"$work/bad_values.txt" >/dev/null 2>"$work/bad.err" || status=$?
if [ "$status" -ne 1 ]; then
  echo "parallel exited with $status for one failed job, not 1; its errors:" >&2
  cat "$work/bad.err" >&2
  exit 1
fi
if ! grep -qxF "$expected" "$work/bad.err"; then
  echo "the failed job's message is not '$expected'; parallel's errors:" >&2
  cat "$work/bad.err" >&2
  exit 1
fi
echo "a bad token fails its block's job with: $expected"
