#!/usr/bin/env bash
# JSON reading and writing: vimo::json and the named-field serializers
# against nlohmann-json and Python's json module, on the same 1 MiB
# document, in one run. Prints the ratios.
#   bench/json_side_by_side.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
cmake --build "$build" --target json_bench >/dev/null
bench=$build/bench/json_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --dump "$work/document.json"
"$bench" --benchmark_format=json --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true >"$work/results.json"

python3 - "$work/document.json" "$work/results.json" <<'PY'
import json, sys, time
document, results = sys.argv[1], sys.argv[2]
with open(document, "rb") as f:
    data = f.read()
runs = 20
start = time.perf_counter()
for _ in range(runs):
    json.loads(data)
python_ms = (time.perf_counter() - start) / runs * 1000

medians = {}
for b in json.load(open(results))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        medians[b["run_name"]] = b["real_time"]
print(f"document: {len(data)} bytes")
for name, ms in medians.items():
    print(f"  {name:24s} {ms:8.2f} ms")
print(f"  {'python3 json.loads':24s} {python_ms:8.2f} ms")
read, parse = medians["VimoJsonRead"], medians["NlohmannParseStream"]
print(f"vimo::json::read / nlohmann parse (stream): {read / parse:.2f}x (goal: within 2x)")
print(f"vimo::json::read / nlohmann parse (string): {read / medians['NlohmannParseString']:.2f}x")
print(f"vimo::json::write / nlohmann dump:          {medians['VimoJsonWrite'] / medians['NlohmannDump']:.2f}x")
print(f"vimo::json::read / python3 json.loads:      {read / python_ms:.2f}x")
print(f"SerializerIn records / python3 json.loads:  {medians['SerializerInRecords'] / python_ms:.2f}x")
PY
