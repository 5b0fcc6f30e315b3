#!/usr/bin/env bash
# Uploads into and downloads from the local object store (s3rver from
# testing/node_modules), in one run, side by side:
#   upload:   the link machine's multipart upload with its workers
#             (store_transfer upload) against `aws s3 cp` given the same
#             part size and parallelism, and a single unsigned `curl -T`;
#             the parts phase of ours (before the store's Complete step)
#             is compared with `curl -T` as well;
#   download: the cloud download (store_transfer download, one sync at the
#             end) against `curl -o` followed by one sync of its file.
# Rounds alternate their order; ratios are ours over the reference
# (throughput), printed per round and as min / median / max. Whole uploads
# are timed from outside, process start included, for both clients.
#
# The store is s3rver run through bench/store_server.js: PROCESSES Node
# processes sharing its port and data folder (each connection is taken by
# one of them, so one `curl -T` meets one process and parts sent side by
# side spread over several, as on a real store), and a Complete step that
# joins the parts in the kernel, as a real store costs about nothing for it.
# JOIN=s3rver keeps s3rver's own Complete, which reads every part back
# through an MD5 and writes the object again, a cost both multipart clients
# pay alike; PROCESSES=1 is the single s3rver the tests use.
#
# Usage: bench/store_side_by_side.sh [build-dir]
#   MIB (2048) file size, ROUNDS (3), WORKERS (8), PROCESSES (WORKERS),
#   JOIN (fair) as settings.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
tool=$build/bench/store_transfer
s3rver=$top/testing/node_modules/s3rver/bin/s3rver.js
mib=${MIB:-2048}
rounds=${ROUNDS:-3}
workers=${WORKERS:-8}
processes=${PROCESSES:-$workers}
join=${JOIN:-fair}
bucket=tolvane-bench
[ -x "$tool" ] || { echo "build $tool first (cmake --build build --target store_transfer)" >&2; exit 1; }
[ -f "$s3rver" ] || { echo "s3rver is missing (npm ci in testing/)" >&2; exit 1; }
for c in node curl aws python3 cat; do
  command -v "$c" >/dev/null || { echo "$c is missing" >&2; exit 1; }
done

work=$(mktemp -d)
store_pid=
# The store's processes end with its first one, before their folder goes.
cleanup() {
  if [ -n "$store_pid" ]; then
    kill "$store_pid" 2>/dev/null || true
    wait "$store_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/store" "$work/down"
case $join in
  fair | s3rver) ;;
  *) echo "JOIN is fair or s3rver, not $join" >&2; exit 1 ;;
esac
STORE_PROCESSES=$processes STORE_JOIN=$join node "$top/bench/store_server.js" \
  -d "$work/store" -a 127.0.0.1 -p 0 --silent --configure-bucket "$bucket" \
  >"$work/store.out" 2>&1 &
store_pid=$!
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on [^:]*:\([0-9]*\).*/\1/p; s/.*listening on \([0-9]*\)$/\1/p' \
    "$work/store.out" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "s3rver did not start" >&2; cat "$work/store.out" >&2; exit 1; }
echo "s3rver on port $port ($processes process(es), $join Complete), ${mib} MiB," \
  "$rounds round(s), $workers workers"
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/file.bin"
bytes=$((mib * 1024 * 1024))
export AWS_ACCESS_KEY_ID=S3RVER AWS_SECRET_ACCESS_KEY=S3RVER AWS_DEFAULT_REGION=us-east-1

rate() { python3 -c "print('%.1f' % ($2 / $1 / 1e6))"; }
ratio() { python3 -c "print('%.2f' % ($2 / $1))"; }
seconds() { python3 -c "import time,subprocess,sys; s=time.monotonic(); r=subprocess.run(sys.argv[1:]); e=time.monotonic()-s; print('%.3f' % e if r.returncode==0 else 'failed')" "$@"; }

# curl -o and one fsync of what it wrote, as ours syncs once at its end.
synced_get() {
  python3 - "$1" "$2" <<'PY'
import os, subprocess, sys, time
start = time.monotonic()
code = subprocess.run(['curl', '-s', '-o', sys.argv[2], '-w', '%{http_code}', sys.argv[1]],
                      capture_output=True, text=True).stdout
fd = os.open(sys.argv[2], os.O_RDONLY)
os.fsync(fd)
os.close(fd)
print('%.3f' % (time.monotonic() - start) if code == '200' else 'failed')
PY
}

# One upload of ours first, untimed: it tells the part size aws is given.
"$tool" upload "$port" "$bucket" "warm" "$work/file.bin" "$workers" >/dev/null 2>"$work/warm.err"
part=$(sed -n 's/^parts of \([0-9]*\) bytes.*/\1/p' "$work/warm.err")
[ -n "$part" ] || { echo "store_transfer did not name its part size" >&2; cat "$work/warm.err" >&2; exit 1; }
cat >"$work/aws.config" <<CONF
[default]
s3 =
  multipart_threshold = $part
  multipart_chunksize = $part
  max_concurrent_requests = $workers
CONF
export AWS_CONFIG_FILE=$work/aws.config
# The store keeps what it is given: each round removes its objects.
remove() { aws --endpoint-url "http://127.0.0.1:$port" s3 rm --quiet --recursive "s3://$bucket/$1/"; }
remove warm
echo "parts of $part bytes, $workers at once, for both clients"

results=$work/results
: >"$results"
for round in $(seq "$rounds"); do
  upload_ours() {
    seconds "$tool" upload "$port" "$bucket" "ours-$round" "$work/file.bin" "$workers" \
      2>"$work/ours.err" | tail -1 >"$work/ours.s"
    sed -n 's/.*stored after \([0-9.]*\) s.*/\1/p' "$work/ours.err" >"$work/parts.s"
  }
  upload_aws() {
    seconds aws --endpoint-url "http://127.0.0.1:$port" s3 cp --quiet "$work/file.bin" \
      "s3://$bucket/aws-$round/file.bin" >"$work/aws.s"
  }
  upload_curl() {
    status=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' -T "$work/file.bin" \
      "http://127.0.0.1:$port/$bucket/curl-$round/file.bin")
    [ "${status%% *}" = 200 ] || { echo "curl -T answered ${status%% *}" >&2; exit 1; }
    echo "${status#* }" >"$work/curl.s"
  }
  if [ $((round % 2)) = 1 ]; then order="ours aws curl"; else order="curl aws ours"; fi
  for who in $order; do "upload_$who"; done
  ours=$(cat "$work/ours.s") parts=$(cat "$work/parts.s") aws_s=$(cat "$work/aws.s")
  curl_s=$(cat "$work/curl.s")
  [ "$aws_s" != failed ] || { echo "aws s3 cp failed" >&2; exit 1; }
  [ "$ours" != failed ] || { echo "our upload failed" >&2; cat "$work/ours.err" >&2; exit 1; }
  echo "round $round upload: ours $(rate "$ours" $bytes) MB/s (parts $(rate "$parts" $bytes) MB/s)," \
    "aws s3 cp $(rate "$aws_s" $bytes) MB/s, curl -T $(rate "$curl_s" $bytes) MB/s;" \
    "ours/aws $(ratio "$ours" "$aws_s"), parts/curl $(ratio "$parts" "$curl_s"), ours/curl $(ratio "$ours" "$curl_s")"

  download_ours() {
    rm -f "$work/down/file.bin" "$work/down/.download-record.json"
    seconds "$tool" download "http://127.0.0.1:$port/$bucket/ours-$round/file.bin" "$work/down" |
      tail -1 >"$work/down.s"
    cmp -s "$work/file.bin" "$work/down/file.bin" || { echo "the download differs" >&2; exit 1; }
    rm -f "$work/down/file.bin"
  }
  download_curl() {
    synced_get "http://127.0.0.1:$port/$bucket/ours-$round/file.bin" "$work/down/curl.bin" \
      >"$work/curl_d.s"
    cmp -s "$work/file.bin" "$work/down/curl.bin" || { echo "curl's download differs" >&2; exit 1; }
    rm -f "$work/down/curl.bin"
  }
  if [ $((round % 2)) = 1 ]; then order="ours curl"; else order="curl ours"; fi
  for who in $order; do "download_$who"; done
  down=$(cat "$work/down.s") curl_d=$(cat "$work/curl_d.s")
  [ "$curl_d" != failed ] || { echo "curl -o failed" >&2; exit 1; }
  [ "$down" != failed ] || { echo "our download failed" >&2; exit 1; }
  echo "round $round download: ours $(rate "$down" $bytes) MB/s, curl -o + sync $(rate "$curl_d" $bytes) MB/s;" \
    "ours/curl $(ratio "$down" "$curl_d")"
  for prefix in ours aws curl; do remove "$prefix-$round"; done
  echo "$(ratio "$ours" "$aws_s") $(ratio "$parts" "$curl_s") $(ratio "$ours" "$curl_s") $(ratio "$down" "$curl_d")" >>"$results"
done
python3 - "$results" <<'PY'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1]) if line.strip()]
names = ['upload ours/aws s3 cp', 'upload parts/curl -T', 'upload ours/curl -T',
         'download ours/curl -o + sync']
for i, name in enumerate(names):
    values = sorted(r[i] for r in rows)
    print(f'{name}: {values[0]:.2f} / {statistics.median(values):.2f} / {values[-1]:.2f}x')
PY
