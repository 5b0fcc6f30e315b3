#!/usr/bin/env bash
# Uploads into and downloads from the local object store (s3rver from
# testing/node_modules), in one run, side by side:
#   upload:   the link machine's multipart upload with its workers
#             (store_transfer upload) against `aws s3 cp` (default
#             multipart settings) and a single unsigned `curl -T`;
#   download: the cloud download (store_transfer download) against `curl -o`.
# Ratios are ours over the reference (throughput), per round.
#
# Usage: bench/store_side_by_side.sh [build-dir]
#   MIB (2048) file size, ROUNDS (1), WORKERS (8) as settings.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
tool=$build/bench/store_transfer
s3rver=$top/testing/node_modules/s3rver/bin/s3rver.js
mib=${MIB:-2048}
rounds=${ROUNDS:-1}
workers=${WORKERS:-8}
bucket=tolvane-bench
[ -x "$tool" ] || { echo "build $tool first (cmake --build build --target store_transfer)" >&2; exit 1; }
[ -f "$s3rver" ] || { echo "s3rver is missing (npm ci in testing/)" >&2; exit 1; }
for c in node curl aws python3; do
  command -v "$c" >/dev/null || { echo "$c is missing" >&2; exit 1; }
done

work=$(mktemp -d)
store_pid=
cleanup() { [ -n "$store_pid" ] && kill "$store_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/store" "$work/down"
node "$s3rver" -d "$work/store" -a 127.0.0.1 -p 0 --silent --configure-bucket "$bucket" \
  >"$work/store.out" 2>&1 &
store_pid=$!
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on [^:]*:\([0-9]*\).*/\1/p; s/.*listening on \([0-9]*\)$/\1/p' \
    "$work/store.out" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "s3rver did not start" >&2; cat "$work/store.out" >&2; exit 1; }
echo "s3rver on port $port, ${mib} MiB, $rounds round(s), $workers workers"
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/file.bin"
bytes=$((mib * 1024 * 1024))
export AWS_ACCESS_KEY_ID=S3RVER AWS_SECRET_ACCESS_KEY=S3RVER AWS_DEFAULT_REGION=us-east-1

rate() { python3 -c "print('%.1f' % ($2 / $1 / 1e6))"; }
ratio() { python3 -c "print('%.2f' % ($2 / $1))"; }
seconds() { python3 -c "import time,subprocess,sys; s=time.monotonic(); r=subprocess.run(sys.argv[1:]); e=time.monotonic()-s; print('%.3f' % e if r.returncode==0 else 'failed')" "$@"; }

for round in $(seq "$rounds"); do
  ours=$("$tool" upload "$port" "$bucket" "ours-$round" "$work/file.bin" "$workers" | cut -d' ' -f1)
  aws_s=$(seconds aws --endpoint-url "http://127.0.0.1:$port" s3 cp --quiet "$work/file.bin" \
    "s3://$bucket/aws-$round/file.bin")
  status=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' -T "$work/file.bin" \
    "http://127.0.0.1:$port/$bucket/curl-$round/file.bin")
  curl_s=${status#* }
  [ "${status%% *}" = 200 ] || { echo "curl -T answered ${status%% *}" >&2; exit 1; }
  echo "round $round upload: ours $(rate "$ours" $bytes) MB/s, aws s3 cp $(rate "$aws_s" $bytes) MB/s," \
    "curl -T $(rate "$curl_s" $bytes) MB/s; ours/aws $(ratio "$ours" "$aws_s"), ours/curl $(ratio "$ours" "$curl_s")"

  rm -f "$work/down/file.bin" "$work/down/.download-record.json"
  down=$("$tool" download "http://127.0.0.1:$port/$bucket/ours-$round/file.bin" "$work/down" | cut -d' ' -f1)
  cmp -s "$work/file.bin" "$work/down/file.bin" || { echo "the download differs" >&2; exit 1; }
  rm -f "$work/down/file.bin"
  curl_d=$(curl -s -o "$work/down/curl.bin" -w '%{time_total}' \
    "http://127.0.0.1:$port/$bucket/ours-$round/file.bin")
  rm -f "$work/down/curl.bin"
  echo "round $round download: ours $(rate "$down" $bytes) MB/s, curl $(rate "$curl_d" $bytes) MB/s;" \
    "ours/curl $(ratio "$down" "$curl_d")"
done
