#!/usr/bin/env bash
# JSON reading and writing: vimo::json, the document model and the
# named-field serializers against nlohmann-json on the same 1 MiB document,
# in one run. Ours and the peer run back to back in each round (the order
# alternating); each ratio is ours over the peer's thread CPU time (below
# 1: ours is faster), per round, shown as min / median / max.
#   bench/json_side_by_side.sh [build-dir]   (ROUNDS, default 21)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
cmake --build "$build" --target json_bench >/dev/null
"$build/bench/json_bench" --rounds "${ROUNDS:-21}"
