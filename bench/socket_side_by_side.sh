#!/usr/bin/env bash
# Loopback TCP throughput: the scheduler's socket streams against iperf3,
# one stream and 64 KiB writes each, in the same run. Prints both figures
# and their ratio. Usage: bench/socket_side_by_side.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
bench=$build/bench/socket_bench
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }
command -v iperf3 >/dev/null || { echo "iperf3 is missing (scripts/setup installs it)" >&2; exit 1; }

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
iperf3 -s -1 -B 127.0.0.1 -p "$port" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
sleep 0.5
theirs=$(iperf3 -c 127.0.0.1 -p "$port" -l 64K -P 1 -t 5 -J |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["end"]["sum_received"]["bits_per_second"] / 8)')

ours=$("$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"]
print(runs[0]["bytes_per_second"])')

python3 - "$ours" "$theirs" <<'PY'
import sys
ours, theirs = float(sys.argv[1]), float(sys.argv[2])
gib = 1024 ** 3
print(f"socket streams: {ours / gib:6.2f} GiB/s")
print(f"iperf3:         {theirs / gib:6.2f} GiB/s")
print(f"ratio:          {ours / theirs:6.2f}x")
PY
