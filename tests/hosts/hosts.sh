# SPDX-License-Identifier: MIT
# Simulated hosts on this machine, sourced by every script whose tests need
# several hosts. A host is a network namespace with its own address on a
# bridge (10.231.0.1 for the head, .2, .3, ... for h1, h2, ...), its own host
# name, IPC namespace (no shared memory reaches it from the others) and a
# hosts file that names every host. The machine's own network and /etc are
# not touched. Bash.
#
#   hosts_up COUNT        make the head and h1 ... hCOUNT, and tear them all
#                         down when the script exits, whatever happens
#   hosts_on_down CMD     run CMD (a shell line) at tear-down, before the
#                         namespaces go: to stop what a script started
#   hosts_exec HOST CMD...  run CMD on HOST (head, h1, ...)
#   hosts_shell HOST LINE [ARG...]  run a shell line on HOST, as ssh would,
#                         with the ARGs as its $1, $2, ...
#   hosts_bytes HOST      the bytes HOST's link has carried, both ways
#   hosts_address HOST    HOST's address
#
# Needs root; hosts_need_root exits 77 (skipped) with one line without it.
# $PI_HOSTS_PREFIX names this run's namespaces ($PI_HOSTS_PREFIX-h1, ...) and
# $PI_HOSTS_DIR is its scratch directory (the hosts file, and anything a
# script keeps there); both are exported, for launch.sh.

hosts_need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: simulated hosts need root (network namespaces)" >&2
    exit 77
  fi
}

hosts_made=()
hosts_downs=()
hosts_down() {
  local i ns
  for ((i = ${#hosts_downs[@]} - 1; i >= 0; i--)); do
    eval "${hosts_downs[$i]}" || true
  done
  for ns in "${hosts_made[@]}"; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
  done
  for ns in "${hosts_made[@]}"; do
    ip netns delete "$ns" 2>/dev/null || true
  done
  [ -z "${PI_HOSTS_DIR:-}" ] || rm -rf "$PI_HOSTS_DIR"
}
hosts_on_down() { hosts_downs+=("$1"); }

hosts_address() {
  case $1 in
    head) echo 10.231.0.1 ;;
    h*) echo "10.231.0.$((${1#h} + 1))" ;;
  esac
}

# hosts_add NAME: a namespace joined to the bridge by a veth, eth1, and known
# by its name to every host.
hosts_add() {
  local ns=$PI_HOSTS_PREFIX-$1 address
  address=$(hosts_address "$1")
  ip netns add "$ns"
  hosts_made+=("$ns")
  ip -n "$ns" link set lo up
  ip -n "$PI_HOSTS_PREFIX-br" link add "v-$1" type veth peer name eth1 netns "$ns"
  ip -n "$PI_HOSTS_PREFIX-br" link set "v-$1" master br0 up
  ip -n "$ns" addr add "$address/24" dev eth1
  ip -n "$ns" link set eth1 up
  echo "$address $1" >>"$PI_HOSTS_DIR/hosts"
}

hosts_up() {
  local i
  PI_HOSTS_PREFIX=pih$$
  PI_HOSTS_DIR=$(mktemp -d /tmp/pi-hosts.XXXXXX)
  export PI_HOSTS_PREFIX PI_HOSTS_DIR
  trap hosts_down EXIT
  printf '127.0.0.1 localhost\n' >"$PI_HOSTS_DIR/hosts"
  ip netns add "$PI_HOSTS_PREFIX-br"
  hosts_made+=("$PI_HOSTS_PREFIX-br")
  ip -n "$PI_HOSTS_PREFIX-br" link add br0 type bridge
  ip -n "$PI_HOSTS_PREFIX-br" link set br0 up
  hosts_add head
  for ((i = 1; i <= $1; i++)); do hosts_add "h$i"; done
}

hosts_shell() {
  local host=$1 line=$2
  shift 2
  # ip netns exec gives the command a mount namespace of its own, so the
  # hosts file goes over /etc/hosts there alone.
  ip netns exec "$PI_HOSTS_PREFIX-$host" unshare --uts --ipc \
    sh -c "mount --bind \"\$PI_HOSTS_DIR/hosts\" /etc/hosts && hostname $host && $line" sh "$@"
}
hosts_exec() {
  local host=$1
  shift
  hosts_shell "$host" 'exec "$@"' "$@"
}

hosts_bytes() {
  ip netns exec "$PI_HOSTS_PREFIX-br" cat "/sys/class/net/v-$1/statistics/rx_bytes" \
    "/sys/class/net/v-$1/statistics/tx_bytes" | awk '{ total += $1 } END { print total }'
}
