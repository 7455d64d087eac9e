#!/usr/bin/env bash
# delay-link.sh up MS | down | status: two network namespaces joined by an
# Ethernet link that delays each frame MS milliseconds each way (round trip
# 2*MS), for benchmarks over a distance. This kernel has no netem, so the
# delay comes from wirefilter between a vde_switch hub and a tap:
#
#   namespace A: tap A, 10.77.0.1 -- vde_switch --hub (in A, owns tap A)
#     -- unix datagram socket -- wirefilter -d MS (in B, owns tap B) -- tap B, 10.77.0.2: namespace B
#
# Nothing is attached to the root namespace; only the two namespaces and the
# files under DELAY_LINK_DIR are touched. Needs root, iproute2, vde-switch,
# vde-wirefilter and cc (for the socket-buffer shim below).
# Knobs: DELAY_LINK_NAME (namespace prefix, default tarvo-dl), DELAY_LINK_DIR.
set -uo pipefail
name=${DELAY_LINK_NAME:-tarvo-dl}
nsa=$name-a nsb=$name-b
ipa=10.77.0.1 ipb=10.77.0.2
maca=02:77:00:00:00:01 macb=02:77:00:00:00:02
dir=${DELAY_LINK_DIR:-/tmp/$name}
run=$dir/run
shim=$dir/sockbuf.so

die() { echo "delay-link: $*" >&2; exit 1; }
# Whether pid runs a command line holding the text (a pid file may be stale).
runs() { [ -r "/proc/$1/cmdline" ] && tr '\0' ' ' <"/proc/$1/cmdline" | grep -qF -- "$2"; }
gone() { local i; for i in $(seq 50); do [ -e "/proc/$1" ] || return 0; sleep 0.1; done; return 1; }

# vde_switch sends each frame without blocking on a unix datagram socket and
# drops it when the socket's buffer (208 KiB, fixed inside a namespace) is
# full: 7 % retransmissions on a bulk stream. The shim raises the buffers of
# those sockets to 4 MiB.
build_shim() {
  [ -s "$shim" ] && return 0
  cat >"$dir/sockbuf.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/socket.h>
int socket(int domain, int type, int protocol) {
  static int (*real)(int, int, int);
  if (!real) real = (int (*)(int, int, int))dlsym(RTLD_NEXT, "socket");
  int fd = real(domain, type, protocol);
  if (fd >= 0 && domain == AF_UNIX && (type & 0xf) == SOCK_DGRAM) {
    int size = 4 << 20;
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) < 0)
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) < 0)
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  return fd;
}
EOF
  cc -O2 -shared -fPIC -o "$shim" "$dir/sockbuf.c" -ldl || die "the socket-buffer shim does not build"
}

down() {
  local pid
  if [ -f "$run/wirefilter.pgid" ]; then  # its group: sh, sleep infinity, wirefilter
    pid=$(cat "$run/wirefilter.pgid")
    if runs "$pid" "$run/sw:tap://"; then kill -TERM -- "-$pid" 2>/dev/null; gone "$pid" || kill -KILL -- "-$pid"; fi
  fi
  if [ -f "$run/vde_switch.pid" ]; then
    pid=$(cat "$run/vde_switch.pid")
    if runs "$pid" "--sock $run/sw"; then kill -TERM "$pid" 2>/dev/null; gone "$pid" || kill -KILL "$pid"; fi
  fi
  for ns in "$nsa" "$nsb"; do
    ip netns list | grep -qw "^$ns" || continue
    ip netns del "$ns" || echo "delay-link: $ns not deleted" >&2
  done
  rm -rf "$run"
}

# Settings of one namespace: no IPv6 chatter, and TCP buffers that can hold a
# long link's worth of data (the machine's 4 MiB cap held a 1 GiB stream at 51 MiB/s).
configure() {
  ip netns exec "$1" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 \
    net.ipv4.tcp_wmem="4096 16384 16777216" net.ipv4.tcp_rmem="4096 131072 33554432" >/dev/null ||
    die "sysctl in $1 failed"
  ip -n "$1" link set lo up
  ip -n "$1" tuntap add dev tap mode tap || die "no tap in $1"
  ip -n "$1" link set tap address "$2" mtu 1500 txqueuelen 10000
  ip -n "$1" addr add "$3/24" dev tap
  ip -n "$1" link set tap up
  # A static neighbour: else the first packet waits a delayed round trip.
  ip -n "$1" neigh replace "$4" lladdr "$5" dev tap nud permanent
}

# Starts a daemon detached from this shell's descriptors.
detached() { "$@" </dev/null >>"$run/daemons.log" 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; }

up() {
  local ms=${1:-} i
  [[ $ms =~ ^[0-9]+$ ]] || die "usage: $0 up MS"
  [ "$(id -u)" = 0 ] || die "must run as root"
  for c in ip vde_switch wirefilter cc; do command -v "$c" >/dev/null || die "$c is not installed"; done
  down
  mkdir -p "$run"
  build_shim
  ip netns add "$nsa" && ip netns add "$nsb" || die "the namespaces cannot be made"
  configure "$nsa" "$maca" "$ipa" "$ipb" "$macb"
  configure "$nsb" "$macb" "$ipb" "$ipa" "$maca"
  # The hub's socket is a path, which namespace B reaches through the file system.
  detached ip netns exec "$nsa" env LD_PRELOAD="$shim" vde_switch --daemon --hub --tap tap --sock "$run/sw" \
    --mgmt "$run/sw.mgmt" --pidfile "$run/vde_switch.pid" || die "vde_switch failed ($run/daemons.log)"
  for i in $(seq 50); do [ -S "$run/sw/ctl" ] && [ -s "$run/vde_switch.pid" ] && break; sleep 0.1; done
  [ -S "$run/sw/ctl" ] || die "vde_switch made no socket ($run/daemons.log)"
  # wirefilter ends when its console (standard input) ends, so that is an idle
  # pipe; not dpipe, which corrupts frames.
  detached ip netns exec "$nsb" setsid -f sh -c "echo \$\$ >'$run/wirefilter.pgid'; exec sleep infinity |
    LD_PRELOAD='$shim' wirefilter -v '$run/sw:tap://tap' -d $ms"
  for i in $(seq 30); do ip netns exec "$nsa" ping -c1 -W1 -q "$ipb" >/dev/null 2>&1 && break; sleep 0.1; done
  ip netns exec "$nsa" ping -c1 -W2 -q "$ipb" >/dev/null 2>&1 || die "no ping through the link ($run/daemons.log)"
  status
}

status() {
  echo "A: namespace $nsa, $ipa; B: namespace $nsb, $ipb"
  echo "vde_switch $(cat "$run/vde_switch.pid" 2>/dev/null || echo -), wirefilter group $(cat "$run/wirefilter.pgid" 2>/dev/null || echo -)"
}

case "${1:-}" in
  up) shift; up "$@" ;;
  down) down ;;
  status) status ;;
  *) echo "usage: $0 up MS | down | status" >&2; exit 2 ;;
esac
