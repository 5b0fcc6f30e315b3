#!/usr/bin/env bash
# A folder, one large file and many small files sent between two engine
# processes on loopback (through the local service, over the peer
# connection), side by side with an rsync daemon and two Syncthing
# instances on the same data in the same run (see
# ../shared/bench-references.md for how the references are run fairly).
# Every case runs ROUNDS rounds (3) in alternating order, every copy is
# checked byte for byte, and the ratios of our rate to each reference's are
# printed min / median / max, with the CPU seconds and peak memory of each
# side.
#
# Usage: bench/peer_transfer_side_by_side.sh [build-dir] [data-dir]
#   The data (4 x 1 GiB and 1,000 x 4 KiB, and one 2 GiB file, random bytes)
#   is made once in data-dir (default /tmp/tolvane-peer-bench-data);
#   BIG_MIB, BIG_FILES, SMALL_FILES and ONE_MIB change it, CASES picks
#   among "folder file small", "files-N" (a folder of N files of 4 KiB) and
#   "sweep" (files-1000, files-10000 and files-100000; with BIG=1 also
#   files-1000000, in BIG_ROUNDS rounds, 1 by default).
# The references sync what they receive, as ours does (rsync --fsync,
# Syncthing with fsync); UNSYNCED=1 runs them without, and says so.
# The references are Debian's rsync and syncthing (scripts/setup installs
# them); one that is missing has its rows skipped, never replaced by old
# figures.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
data=${2:-/tmp/tolvane-peer-bench-data}
tool=$build/bench/peer_transfer_bench
[ -x "$tool" ] || { echo "build $tool first (cmake --build build --target peer_transfer_bench)" >&2; exit 1; }
exec python3 "$top/bench/peer_references.py" "$tool" "$data"
