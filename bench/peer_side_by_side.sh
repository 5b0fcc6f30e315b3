#!/usr/bin/env bash
# Loopback TLS throughput: our framed stream over our TLS sockets against
# openssl s_server fed by openssl s_client, same certificate, same volume,
# in one run. Prints both figures and their ratio.
# Usage: bench/peer_side_by_side.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
bench=$build/bench/peer_bench
data=$top/net/tests/data
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }
command -v openssl >/dev/null || { echo "openssl is missing (scripts/setup installs it)" >&2; exit 1; }

mib=512
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
count=$(mktemp)
(openssl s_server -quiet -accept "127.0.0.1:$port" -cert "$data/relay.pem" -key "$data/relay.key" \
  -naccept 1 2>/dev/null | wc -c >"$count") &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
sleep 0.5
start=$(date +%s.%N)
head -c "$((mib * 1024 * 1024))" /dev/zero |
  openssl s_client -quiet -connect "127.0.0.1:$port" >/dev/null 2>&1 || true
end=$(date +%s.%N)
wait "$server" 2>/dev/null || true
received=$(cat "$count")
if [ "$received" -ne "$((mib * 1024 * 1024))" ]; then
  echo "openssl s_server received $received of $((mib * 1024 * 1024)) bytes: no openssl figure" >&2
  theirs=0
else
  theirs=$(python3 -c "print($mib * 1024 * 1024 / ($end - $start))")
fi

ours=$("$bench" --benchmark_filter='FramedTls/65536' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"]
print(runs[0]["bytes_per_second"])')

python3 - "$ours" "$theirs" <<'PY'
import sys
ours, theirs = float(sys.argv[1]), float(sys.argv[2])
mib = 1024 ** 2
print(f"framed TLS (64 KiB packets): {ours / mib:8.1f} MiB/s")
print(f"openssl s_client -> s_server: {theirs / mib:8.1f} MiB/s")
if theirs:
    print(f"ratio:                        {ours / theirs:8.2f}x")
PY
