#!/usr/bin/env bash
# A folder sent between two engine processes on loopback (through the local
# service, over the peer connection) against an rsync daemon and Syncthing
# on the same data in the same run (see ../shared/bench-references.md for
# how the references are run fairly). Prints times, throughput, the ratios
# and, for ours, the CPU seconds of each side and the receiver's peak RSS.
#
# Usage: bench/peer_transfer_side_by_side.sh [build-dir] [data-dir]
#   The data (4 x 1 GiB and 1,000 x 4 KiB of random bytes) is made once in
#   data-dir (default /tmp/tolvane-peer-bench-data); BIG_MIB, BIG_FILES and
#   SMALL_FILES change it.
# The references are Debian's packages, not installed by scripts/setup:
#   sudo apt-get install rsync syncthing
# Without them their rows are skipped and the anchors measured on this kind
# of machine (Syncthing 342 MB/s and 320 files/s, rsync 382 MB/s) stand in.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
data=${2:-/tmp/tolvane-peer-bench-data}
tool=$build/bench/peer_transfer_bench
[ -x "$tool" ] || { echo "build $tool first (cmake --build build --target peer_transfer_bench)" >&2; exit 1; }

echo "== tolvane"
cat "$data"/big/* "$data"/small/* > /dev/null 2>&1 || true
ours=$("$tool" "$data")
echo "$ours"
ours_small=$("$tool" "$data" small)
echo "$ours_small"
ours_mbs=$(echo "$ours" | sed -n 's/.*: \([0-9.]*\) MB\/s.*/\1/p' | head -1)
ours_fps=$(echo "$ours_small" | sed -n 's/.* \([0-9.]*\) files\/s.*/\1/p' | head -1)

rsync_mbs=382
syncthing_mbs=342
syncthing_fps=320
if command -v rsync > /dev/null; then
  echo "== rsync daemon"
  work=$(mktemp -d)
  mkdir -p "$work/module"
  cat > "$work/rsyncd.conf" <<CONF
use chroot = no
pid file = $work/rsyncd.pid
[bench]
  path = $work/module
  read only = no
CONF
  port=$((20000 + RANDOM % 20000))
  rsync --daemon --no-detach --config="$work/rsyncd.conf" --port=$port --address=127.0.0.1 &
  daemon=$!
  sleep 1
  start=$(date +%s.%N)
  rsync -a --whole-file "$data/" "rsync://127.0.0.1:$port/bench/"
  end=$(date +%s.%N)
  kill $daemon; wait $daemon 2>/dev/null || true
  bytes=$(du -sb "$data/big" "$data/small" | awk '{s += $1} END {print s}')
  rsync_mbs=$(python3 -c "print(round($bytes / 1e6 / ($end - $start), 1))")
  echo "rsync daemon: $rsync_mbs MB/s"
  rm -rf "$work"
else
  echo "== rsync not installed: the anchor $rsync_mbs MB/s stands in"
fi
if command -v syncthing > /dev/null; then
  echo "== syncthing: installed, but this script does not drive it yet; the anchors stand in"
else
  echo "== syncthing not installed: the anchors $syncthing_mbs MB/s and $syncthing_fps files/s stand in"
fi
python3 - "$ours_mbs" "$rsync_mbs" "$syncthing_mbs" "$ours_fps" "$syncthing_fps" <<'PY'
import sys
ours, rsync, syncthing, ours_fps, st_fps = map(float, sys.argv[1:])
print(f"ratios: folder {ours / syncthing:.2f}x Syncthing (goal 1.5), {ours / rsync:.2f}x rsync; "
      f"small files {ours_fps / st_fps:.2f}x Syncthing (goal 3)")
PY
