#!/usr/bin/env bash
# Runs the byte tools and their peers in one run and prints the ratios:
# base64 of 64 MiB against coreutils base64, Buffer appends against
# std::vector, and a 1 GiB tree of mixed files into tar.gz against bsdtar.
# Usage: bench/bytes_side_by_side.sh [BUILD_DIR]   (after building)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
tool=$build/bench/bytes_tool
bench=$build/bench/bytes_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { # mean seconds of a hyperfine JSON export
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$1"
}
cpu_seconds() { # mean user + system seconds of a hyperfine JSON export
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print(r["user"]+r["system"])' "$1"
}
ratio() { # peer / ours: above 1 means ours is faster
  python3 -c 'import sys; o,p=float(sys.argv[1]),float(sys.argv[2]); print(f"{o:.3f}s vs {p:.3f}s  peer/ours = {p/o:.2f}")' "$1" "$2"
}
time_of() { # name command...
  local name=$1; shift
  hyperfine --style none --warmup 1 --runs "${RUNS:-5}" --export-json "$work/$name.json" "$*" >/dev/null
  seconds "$work/$name.json"
}

echo "== base64, 64 MiB of random bytes"
head -c $((64 << 20)) /dev/urandom > "$work/plain"
base64 -w0 "$work/plain" > "$work/text"
ours=$(time_of enc "$tool encode $work/plain $work/ours.b64")
peer=$(time_of enc-peer "base64 -w0 $work/plain > $work/peer.b64")
cmp "$work/ours.b64" "$work/peer.b64"
echo "encode: $(ratio "$ours" "$peer")"
ours=$(time_of dec "$tool decode $work/text $work/ours.bin")
peer=$(time_of dec-peer "base64 -d $work/text > $work/peer.bin")
cmp "$work/ours.bin" "$work/plain"
echo "decode: $(ratio "$ours" "$peer")"

echo "== in-process (Google Benchmark): Buffer against std::vector, base64"
"$bench" --benchmark_filter='Append|Base64' 2>/dev/null | python3 -c '
import re, sys
rows = {}
for line in sys.stdin:
    m = re.match(r"(\w+)/?(\d*)\s+([\d.]+) (\w+)\s+[\d.]+ \w+\s+\d+\s*(bytes_per_second=)?([\d.]+\w/s)?", line)
    if m:
        rows[(m.group(1), m.group(2))] = (float(m.group(3)), m.group(4), m.group(6))
        print(line.rstrip())
for (name, arg), (t, unit, rate) in sorted(rows.items()):
    if name == "BufferAppend" and ("VectorAppend", arg) in rows:
        vector = rows[("VectorAppend", arg)][0]
        print(f"append chunks of {arg}: vector/Buffer time = {vector / t:.2f}")
'

echo "== tar.gz of a 1 GiB tree of mixed files"
tree=$work/tree
mkdir -p "$tree"
python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(1)
words = [b"alpha", b"beta", b"gamma", b"delta", b"log", b"line", b"value", b"\n"]
total, i = 0, 0
while total < (1 << 30):
    i += 1
    folder = os.path.join(root, f"d{i % 37}", f"s{i % 11}")
    os.makedirs(folder, exist_ok=True)
    kind = i % 10
    if kind < 6:    # small text files
        size = random.randint(100, 64 << 10)
        data = b" ".join(random.choice(words) for _ in range(size // 5))
    elif kind < 9:  # medium binary files
        data = os.urandom(random.randint(64 << 10, 4 << 20))
    else:           # a few large, half compressible
        size = random.randint(16 << 20, 48 << 20)
        data = os.urandom(size // 2) + b"\0" * (size // 2)
    with open(os.path.join(folder, f"f{i}.dat"), "wb") as f:
        f.write(data)
    total += len(data)
PY
# The tree's pages are still being written back: without this the first
# program timed competes with the disk and looks slower than it is.
sync
echo "tree: $(du -sh "$tree" | cut -f1), $(find "$tree" -type f | wc -l) files"
RUNS=${RUNS_TAR:-2}
ours=$(RUNS=$RUNS time_of tar "$tool targz $work/ours.tgz $tree")
peer=$(RUNS=$RUNS time_of tar-peer "bsdtar -czf $work/peer.tgz -C $work tree")
gzip -t "$work/ours.tgz"
echo "tar.gz: $(ratio "$ours" "$peer")  sizes: ours $(stat -c%s "$work/ours.tgz"), bsdtar $(stat -c%s "$work/peer.tgz")"
# Both spend nearly all their time in zlib: on a busy machine the wall-clock
# ratio wanders, the CPU-time ratio much less.
echo "tar.gz CPU time: $(ratio "$(cpu_seconds "$work/tar.json")" "$(cpu_seconds "$work/tar-peer.json")")"
