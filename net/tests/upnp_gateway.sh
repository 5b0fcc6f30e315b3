#!/bin/sh
# A UPnP internet gateway for the tests: network namespaces "<name>-gw" and
# "<name>-dev" joined by a LAN link (192.168.77.0/24), the gateway's WAN side (11.0.0.2, an address miniupnpd takes for public)
# on a second link, Debian's miniupnpd with its nftables back end in the
# gateway namespace.
#   upnp_gateway.sh up NAME DIR     make them, start miniupnpd (pid in DIR)
#   upnp_gateway.sh stop NAME DIR   stop miniupnpd, keep the namespaces
#   upnp_gateway.sh down NAME DIR   stop it and remove the namespaces
set -eu
action=$1 name=$2 dir=$3
gw=$name-gw dev=$name-dev

stop() {
  if [ -f "$dir/miniupnpd.pid" ]; then
    kill "$(cat "$dir/miniupnpd.pid")" 2>/dev/null || true
    rm -f "$dir/miniupnpd.pid"
  fi
}

case $action in
up)
  ip netns add "$gw"
  ip netns add "$dev"
  ip link add "$name-l" type veth peer name "$name-d"
  ip link set "$name-l" netns "$gw"
  ip link set "$name-d" netns "$dev"
  ip link add "$name-w" type veth peer name "$name-x"
  ip link set "$name-w" netns "$gw"
  ip link set "$name-x" netns "$gw"
  ip -n "$gw" link set lo up
  ip -n "$gw" addr add 192.168.77.1/24 dev "$name-l"
  ip -n "$gw" link set "$name-l" up
  ip -n "$gw" addr add 11.0.0.2/24 dev "$name-w"
  ip -n "$gw" link set "$name-w" up
  ip -n "$gw" link set "$name-x" up
  ip -n "$gw" route add default via 11.0.0.1 dev "$name-w" onlink
  ip -n "$dev" link set lo up
  ip -n "$dev" addr add 192.168.77.2/24 dev "$name-d"
  ip -n "$dev" link set "$name-d" up
  ip -n "$dev" route add default via 192.168.77.1
  ip netns exec "$gw" nft -f - <<NFT
table inet filter {
  chain forward { type filter hook forward priority 0; policy drop; jump miniupnpd; }
  chain miniupnpd { }
  chain prerouting { type nat hook prerouting priority -100; policy accept; jump prerouting_miniupnpd; }
  chain postrouting { type nat hook postrouting priority 100; policy accept; jump postrouting_miniupnpd; }
  chain prerouting_miniupnpd { }
  chain postrouting_miniupnpd { }
}
NFT
  cat > "$dir/miniupnpd.conf" <<CONF
ext_ifname=$name-w
listening_ip=$name-l
port=0
enable_natpmp=no
enable_upnp=yes
secure_mode=yes
system_uptime=yes
uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b
allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
  ip netns exec "$gw" /usr/sbin/miniupnpd -d -P "$dir/own.pid" -f "$dir/miniupnpd.conf" > "$dir/miniupnpd.log" 2>&1 &
  echo $! > "$dir/miniupnpd.pid"
  # Ready once it answers discovery on the LAN.
  for _ in $(seq 50); do
    if ip netns exec "$gw" ss -lun 2>/dev/null | grep -q ':1900'; then exit 0; fi
    sleep 0.1
  done
  echo "miniupnpd did not start:" >&2
  cat "$dir/miniupnpd.log" >&2
  exit 1
  ;;
stop) stop ;;
down)
  stop
  ip netns del "$gw" 2>/dev/null || true
  ip netns del "$dev" 2>/dev/null || true
  ;;
esac
