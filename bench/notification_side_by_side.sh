#!/usr/bin/env bash
# The notification channel: a burst of pushed notifications of mixed kinds
# from the local service through the client's poll, against nlohmann-json
# parsing the same lines alone, in one run (ROUNDS rounds, default 5, each
# the client then the peer); then the push-to-poll latency on an idle
# connection (SAMPLES, default 200). COUNT sets the burst (default 100000).
#   bench/notification_side_by_side.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
cmake --build "$build" --target notification_bench >/dev/null
"$build/bench/notification_bench" --rounds "${ROUNDS:-5}" --count "${COUNT:-100000}" \
  --samples "${SAMPLES:-200}"
