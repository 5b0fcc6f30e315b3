#!/usr/bin/env bash
# The notification channel: a burst of pushed notifications of mixed kinds
# from the local service through the client's poll, against nlohmann-json
# parsing the same lines alone, in one run (ROUNDS rounds, default 5, each
# the client then the peer); then the push-to-poll latency on an idle
# connection (SAMPLES, default 200). COUNT sets the burst (default 100000).
#   bench/notification_side_by_side.sh [build-dir]
# With a build folder named, its notification_bench runs as it is (build
# it first); without, the bench is built in a folder of its own
# (BENCH_BUILD, default build-bench/ beside build/), so that a run never
# rebuilds what another build folder's tests are using.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 1 ]; then
  build=$1
  [ -x "$build/bench/notification_bench" ] ||
    { echo "build $build/bench/notification_bench first (--target notification_bench)" >&2; exit 1; }
else
  build=${BENCH_BUILD:-$top/build-bench}
  [ -f "$build/build.ninja" ] || cmake -S "$top" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target notification_bench -j "${JOBS:-6}" >/dev/null
fi
"$build/bench/notification_bench" --rounds "${ROUNDS:-5}" --count "${COUNT:-100000}" \
  --samples "${SAMPLES:-200}"
