#!/usr/bin/env bash
# Peer protocol block calls (256 KiB read_block_v3 over loopback TCP) against
# iperf3 on the same loopback (one stream) and against the one-core SHA-1 rate
# of `openssl speed` (every frame is digested twice: sent and received), in
# one run. Prints the figures and the ratios.
# Usage: bench/procedure_side_by_side.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
bench=$build/bench/procedure_bench
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }
for tool in iperf3 openssl; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

ours=$("$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"]
print(runs[0]["bytes_per_second"])')

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
iperf3 -s -1 -B 127.0.0.1 -p "$port" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
sleep 0.5
iperf=$(iperf3 -c 127.0.0.1 -p "$port" -t 5 -J | python3 -c 'import json,sys
print(json.load(sys.stdin)["end"]["sum_received"]["bits_per_second"] / 8)')

core=$(taskset -c 0 true 2>/dev/null && echo "taskset -c 0" || echo "")
sha1=$($core openssl speed -seconds 3 -evp sha1 -bytes 262144 2>/dev/null |
  awk '/^sha1/ {v=$NF; sub("k","",v); print v * 1000}')

python3 - "$ours" "$iperf" "$sha1" <<'PY'
import sys
ours, iperf, sha1 = map(float, sys.argv[1:])
mb = 1e6
print(f"peer block calls : {ours / mb:9.1f} MB/s")
print(f"iperf3 loopback  : {iperf / mb:9.1f} MB/s   ours / iperf3 = {ours / iperf:.2f} (goal 0.6)")
print(f"openssl sha1     : {sha1 / mb:9.1f} MB/s   ours / sha1   = {ours / sha1:.2f}")
PY
