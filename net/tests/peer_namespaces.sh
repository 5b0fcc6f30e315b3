#!/bin/sh
# Two hosts for the peer tests, as network namespaces "<name>-a" and
# "<name>-b":
#   direct: a (10.77.0.1) and b (10.77.0.2) on one link;
#   relay:  a (10.78.1.2) and b (10.78.2.2) each linked to "<name>-r"
#           (10.78.1.1, 10.78.2.1), which forwards nothing: a and b have no
#           road to each other, only to the relay's host.
#   peer_namespaces.sh up NAME direct|relay
#   peer_namespaces.sh down NAME
set -eu
action=$1 name=$2

link() {  # link NS1 ADDR1 NS2 ADDR2 TAG
  ip link add "$name-$5a" type veth peer name "$name-$5b"
  ip link set "$name-$5a" netns "$1"
  ip link set "$name-$5b" netns "$3"
  ip -n "$1" addr add "$2" dev "$name-$5a"
  ip -n "$3" addr add "$4" dev "$name-$5b"
  ip -n "$1" link set "$name-$5a" up
  ip -n "$3" link set "$name-$5b" up
}

case $action in
up)
  mode=$3
  for ns in a b; do ip netns add "$name-$ns"; ip -n "$name-$ns" link set lo up; done
  if [ "$mode" = direct ]; then
    link "$name-a" 10.77.0.1/24 "$name-b" 10.77.0.2/24 x
  else
    ip netns add "$name-r"
    ip -n "$name-r" link set lo up
    ip netns exec "$name-r" sysctl -qw net.ipv4.ip_forward=0
    link "$name-a" 10.78.1.2/24 "$name-r" 10.78.1.1/24 x
    link "$name-b" 10.78.2.2/24 "$name-r" 10.78.2.1/24 y
  fi
  ;;
down)
  for ns in a b r; do ip netns del "$name-$ns" 2>/dev/null || true; done
  ;;
esac
