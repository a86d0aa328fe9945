# SPDX-License-Identifier: MIT
# shellcheck shell=bash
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
#   hosts_on_head SECONDS CMD...  run CMD on the head, stopped after SECONDS
#                         (time_limit.sh, which records the processes first)
#   hosts_bytes HOST      the bytes HOST's link has carried, both ways
#   hosts_address HOST    HOST's address
#   hosts_settings FILE   read what the ranks need on the hosts (NAME=VALUE
#                         a line; the build's tests/hosts/ranks.env) into
#                         hosts_network, settings for the launcher's
#                         environment, which both MPIs hand on to their
#                         daemons and ranks, and hosts_preload, a library
#                         for the ranks alone (or empty)
#
# Faults on the links (each needs its package; hosts_need_faults says which
# are missing and exits 77):
#   hosts_delay HOST MS JITTER  delay HOST's link by MS +- JITTER ms each way
#                         (vde_switch and wirefilter between the host and
#                         the bridge); a round trip between two delayed
#                         hosts then takes about 4 x MS
#   hosts_rtt FROM TO     the median round trip from FROM to TO in ms, once
#                         TO answers (up to 20 s); -1 if it never does
#   hosts_loss PERCENT    drop that share of the frames on the bridge
#   hosts_cut HOST        cut HOST off: drop every frame to or from it
#   hosts_dropped         the frames those rules have dropped so far
#
# Needs root and ip (Debian's iproute2); hosts_need exits 77 (skipped) with
# one line without them.
# $PI_HOSTS_PREFIX names this run's namespaces ($PI_HOSTS_PREFIX-h1, ...) and
# $PI_HOSTS_DIR is its scratch directory (the hosts file, and anything a
# script keeps there); both are exported, for launch.sh.

hosts_need() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: simulated hosts need root (network namespaces)" >&2
    exit 77
  fi
  if ! command -v ip >/dev/null; then
    echo "skipped: no ip for the simulated hosts; Debian's iproute2 brings it" >&2
    exit 77
  fi
}

hosts_need_faults() {
  local tool missing=
  for tool in nft vde_switch wirefilter ping; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
  done
  if [ -n "$missing" ]; then
    echo "skipped: no$missing; Debian's nftables, vde-switch, vde-wirefilter and iputils-ping bring them" >&2
    exit 77
  fi
}

hosts_made=()
hosts_downs=()
# The bridge port each host's frames pass: its veth, or with a delay the tap
# behind its wire filter.
declare -A hosts_port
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

hosts_network=()
hosts_preload=
hosts_settings() {
  local setting
  hosts_network=()
  hosts_preload=
  while IFS= read -r setting; do
    case $setting in
      LD_PRELOAD=*) hosts_preload=${setting#LD_PRELOAD=} ;;
      ?*) hosts_network+=("$setting") ;;
    esac
  done <"$1"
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
  # No IPv6 chatter on the links.
  ip netns exec "$ns" sh -c 'echo 1 >/proc/sys/net/ipv6/conf/all/disable_ipv6'
  hosts_port[$1]=v-$1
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
  hosts_neighbours "$1"
}

# hosts_neighbours COUNT: every host knows every other's link address for
# good, so no ARP crosses the links: on a lossy network three lost ARP
# requests in a row would end a connection with "No route to host".
hosts_neighbours() {
  local i name mac names=(head) entries=
  for ((i = 1; i <= $1; i++)); do names+=("h$i"); done
  for name in "${names[@]}"; do
    mac=$(ip netns exec "$PI_HOSTS_PREFIX-$name" cat /sys/class/net/eth1/address)
    entries+="neigh replace $(hosts_address "$name") lladdr $mac dev eth1 nud permanent"$'\n'
  done
  for name in "${names[@]}"; do
    grep -v " $(hosts_address "$name") " <<<"$entries" | ip -n "$PI_HOSTS_PREFIX-$name" -batch -
  done
}

hosts_shell() {
  local host=$1 line=$2
  shift 2
  # ip netns exec gives the command a mount namespace of its own, so the
  # hosts file goes over /etc/hosts there alone, and a /dev/shm of its own
  # keeps the shared-memory files of the host's ranks from meeting those of
  # another host (Open MPI names them by host name and job, and every
  # simulated cluster has an h1 and a job 1).
  ip netns exec "$PI_HOSTS_PREFIX-$host" unshare --uts --ipc \
    sh -c "mount --bind \"\$PI_HOSTS_DIR/hosts\" /etc/hosts && mount -t tmpfs -o mode=1777 tmpfs /dev/shm &&
           hostname $host && $line" sh "$@"
}
hosts_exec() {
  local host=$1
  shift
  hosts_shell "$host" 'exec "$@"' "$@"
}

hosts_on_head() {
  "${BASH_SOURCE[0]%/*}/time_limit.sh" "$1" bash -c '. "$0" && hosts_exec head "$@"' "${BASH_SOURCE[0]}" "${@:2}"
}

hosts_delay() {
  local host=$1 bridge=$PI_HOSTS_PREFIX-br
  ip -n "$bridge" link add "d-$host" type bridge
  ip -n "$bridge" link set "v-$host" master "d-$host"
  ip -n "$bridge" tuntap add dev "a-$host" mode tap
  ip -n "$bridge" tuntap add dev "b-$host" mode tap
  ip -n "$bridge" link set "a-$host" master "d-$host" up
  ip -n "$bridge" link set "b-$host" master br0 up
  ip -n "$bridge" link set "d-$host" up
  hosts_port[$host]=b-$host
  # Both run in the bridge's namespace, so the tear-down kills them with it.
  ip netns exec "$bridge" vde_switch --daemon --hub --tap "a-$host" --sock "$PI_HOSTS_DIR/vde-$host" \
    </dev/null >"$PI_HOSTS_DIR/vde-$host.log" 2>&1
  ip netns exec "$bridge" setsid -f sh -c \
    "sleep infinity | wirefilter -v '$PI_HOSTS_DIR/vde-$host:tap://b-$host' -d $2+$3" \
    </dev/null >"$PI_HOSTS_DIR/wirefilter-$host.log" 2>&1
}

hosts_rtt() {
  local address end
  address=$(hosts_address "$2")
  # A delayed path carries nothing until its switch and filter, started in
  # the background, have connected: seconds on a busy machine, where five
  # pings at once all went unanswered.
  end=$(($(date +%s) + 20))
  until ip netns exec "$PI_HOSTS_PREFIX-$1" ping -n -c 1 -W 1 "$address" >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$end" ] || break
    sleep 0.2
  done
  ip netns exec "$PI_HOSTS_PREFIX-$1" ping -n -c 5 -i 0.2 -W 5 "$address" |
    sed -n 's/.*time=\([0-9.]*\) ms.*/\1/p' | sort -g | awk '{ v[NR] = $1 } END { print (NR > 0) ? v[int((NR + 1) / 2)] : -1 }'
}

# The frames of every bridge in the bridge's namespace pass one chain.
hosts_faults_chain() {
  ip netns exec "$PI_HOSTS_PREFIX-br" nft list table bridge faults >/dev/null 2>&1 ||
    ip netns exec "$PI_HOSTS_PREFIX-br" nft -f - <<'NFT'
table bridge faults {
  chain forward { type filter hook forward priority 0; policy accept; }
}
NFT
}
hosts_loss() {
  hosts_faults_chain
  ip netns exec "$PI_HOSTS_PREFIX-br" nft add rule bridge faults forward numgen random mod 100 lt "$1" counter drop
}
hosts_cut() {
  hosts_faults_chain
  ip netns exec "$PI_HOSTS_PREFIX-br" nft add rule bridge faults forward iifname "${hosts_port[$1]}" counter drop
  ip netns exec "$PI_HOSTS_PREFIX-br" nft add rule bridge faults forward oifname "${hosts_port[$1]}" counter drop
}
hosts_dropped() {
  ip netns exec "$PI_HOSTS_PREFIX-br" nft list chain bridge faults forward 2>/dev/null |
    sed -n 's/.*counter packets \([0-9]*\).*/\1/p' | awk '{ total += $1 } END { print total + 0 }'
}

hosts_bytes() {
  ip netns exec "$PI_HOSTS_PREFIX-br" cat "/sys/class/net/v-$1/statistics/rx_bytes" \
    "/sys/class/net/v-$1/statistics/tx_bytes" | awk '{ total += $1 } END { print total }'
}
