# shellcheck shell=bash
# Loopback ports for the daemons the shell tests start (sourced by them).

# Bash's /dev/tcp: nothing beyond bash is needed to see a port accept.
port_accepts() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Prints a high port nothing accepts on now. Another program may still take
# it before the daemon binds it, so a daemon that fails to bind is started
# again on another.
unused_loopback_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    port_accepts "$port" || break
  done
  echo "$port"
}
