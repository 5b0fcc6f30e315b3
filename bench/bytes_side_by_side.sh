#!/usr/bin/env bash
# Runs the byte tools and their peers in one run and prints the ratios:
# base64 of 64 MiB against coreutils base64, Buffer appends against
# std::vector, and a 1 GiB tree of mixed files into tar.gz against bsdtar.
# Ours and the peer run in alternating rounds; every ratio is ours over the
# peer's time (below 1: ours is faster), per round, as min / median / max.
# Usage: bench/bytes_side_by_side.sh [BUILD_DIR]   (after building; RUNS)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
tool=$build/bench/bytes_tool
bench=$build/bench/bytes_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# alternate NAME OURS PEER: runs the two shell commands in alternating
# rounds (one warm-up each), prints per-round ours/peer ratios of wall
# time, and of CPU time when CPU=1.
alternate() {
  python3 - "$1" "${RUNS:-5}" "${CPU:-0}" "$2" "$3" <<'PY'
import os, resource, statistics, subprocess, sys, time
name, runs, cpu, ours, peer = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4], sys.argv[5]
def run(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
run(ours); run(peer)
pairs = [(run(ours), run(peer)) for _ in range(runs)]
def show(label, index):
    r = sorted(o[index] / p[index] for o, p in pairs)
    o = statistics.median(p[0][index] for p in pairs); q = statistics.median(p[1][index] for p in pairs)
    print(f"{name} {label}: ours {o:.3f}s, peer {q:.3f}s (medians); ours/peer {r[0]:.2f} / {statistics.median(r):.2f} / {r[-1]:.2f}")
show("time", 0)
if cpu: show("CPU time", 1)
PY
}

echo "== base64, 64 MiB of random bytes"
head -c $((64 << 20)) /dev/urandom > "$work/plain"
base64 -w0 "$work/plain" > "$work/text"
alternate "base64 encode" "$tool encode $work/plain $work/ours.b64" "base64 -w0 $work/plain > $work/peer.b64"
cmp "$work/ours.b64" "$work/peer.b64"
alternate "base64 decode" "$tool decode $work/text $work/ours.bin" "base64 -d $work/text > $work/peer.bin"
cmp "$work/ours.bin" "$work/plain"

echo "== in-process (Google Benchmark): Buffer against std::vector, base64"
"$bench" --benchmark_filter='Append|Base64' --benchmark_repetitions="${REPETITIONS:-9}" \
  --benchmark_enable_random_interleaving=true --benchmark_format=json >"$work/bench.json" 2>/dev/null
python3 - "$work/bench.json" <<'PY'
import json, statistics, sys
runs, units = {}, {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "iteration":
        runs.setdefault(b["run_name"], []).append(b["real_time"])
        units[b["run_name"]] = b["time_unit"]
for name, times in runs.items():
    print(f"  {name:28s} median {statistics.median(times):10.1f} {units[name]}")
for name in runs:
    if name.startswith("BufferAppend/"):
        chunk = name.split("/")[1]
        r = sorted(o / p for o, p in zip(runs[name], runs["VectorAppend/" + chunk]))
        print(f"append chunks of {chunk}: Buffer/vector time {r[0]:.2f} / {statistics.median(r):.2f} / {r[-1]:.2f}")
PY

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
# Both spend nearly all their time in zlib: on a busy machine the wall-clock
# ratio wanders, the CPU-time ratio much less.
RUNS=${RUNS_TAR:-3} CPU=1 alternate "tar.gz" "rm -f $work/ours.tgz; $tool targz $work/ours.tgz $tree" \
  "rm -f $work/peer.tgz; bsdtar -czf $work/peer.tgz -C $work tree"
gzip -t "$work/ours.tgz"
echo "tar.gz sizes: ours $(stat -c%s "$work/ours.tgz"), bsdtar $(stat -c%s "$work/peer.tgz")"
