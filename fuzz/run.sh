#!/usr/bin/env bash
# Builds the fuzz targets with clang (the libraries instrumented with
# address and undefined behaviour sanitizers and fuzzer coverage) and runs each for a bounded time.
#   fuzz/run.sh [seconds per target, default 600] [target ...]
# Findings and the corpus go to build-fuzz/findings and build-fuzz/corpus.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(binary_reader armoured_reader json_read dom_parse
  notification_decoder message_fields_differential received_names peer_procedures
  hand_over update_manifest web_sign_in_redirect cookie_file)
build=${TOLVANE_FUZZ_BUILD:-$top/build-fuzz}

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTOLVANE_FUZZ=ON -DTOLVANE_BENCH=OFF -DTOLVANE_SANITIZE=address,undefined,fuzzer-no-link >/dev/null
cmake --build "$build" -j"${TOLVANE_FUZZ_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  findings=$build/findings/$t
  mkdir -p "$corpus" "$findings"
  seeds=$top/fuzz/seeds/$t
  echo "fuzz: $t for ${seconds}s"
  # A single allocation above 64 MiB from inputs of at most 4 KiB is a
  # finding: readers must not trust the lengths they read.
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=64 \
    -max_len=4096 -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) 2>&1 | tail -n 20
done
