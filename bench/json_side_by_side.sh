#!/usr/bin/env bash
# JSON reading and writing: vimo::json, the document model and the
# named-field serializers against nlohmann-json on the same 1 MiB document,
# in one run. The repetitions of all benchmarks are interleaved in random
# order; each ratio is ours over the peer's time (below 1: ours is faster),
# computed per repetition and shown as min / median / max.
#   bench/json_side_by_side.sh [build-dir]   (REPETITIONS, default 15)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
cmake --build "$build" --target json_bench >/dev/null
bench=$build/bench/json_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --benchmark_format=json --benchmark_repetitions="${REPETITIONS:-15}" \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
  >"$work/results.json" 2>/dev/null

python3 - "$work/results.json" <<'PY'
import json, statistics, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "iteration":
        runs.setdefault(b["run_name"], []).append(b["real_time"])
for name, times in runs.items():
    print(f"  {name:22s} median {statistics.median(times):7.2f} ms over {len(times)} repetitions")
def ratio(ours, peer, goal):
    r = sorted(o / p for o, p in zip(runs[ours], runs[peer]))
    verdict = "" if goal is None else (f"  goal {goal}x: " + ("met" if statistics.median(r) <= goal else "missed"))
    print(f"{ours + ' / ' + peer:44s} {r[0]:.2f} / {statistics.median(r):.2f} / {r[-1]:.2f}{verdict}")
print("ratios, ours / peer time, min / median / max:")
ratio("VimoJsonRead", "NlohmannParseStream", 1.3)
ratio("VimoJsonRead", "NlohmannParseString", None)
ratio("VimoJsonWrite", "NlohmannDump", 1.5)
ratio("SerializerOutRecords", "NlohmannDump", 3.0)
ratio("SerializerOutRecords", "NlohmannRecordsDump", None)
ratio("SerializerInRecords", "NlohmannParseStream", None)
ratio("DomParse", "NlohmannParseStream", None)
ratio("DomWrite", "NlohmannDump", None)
PY
