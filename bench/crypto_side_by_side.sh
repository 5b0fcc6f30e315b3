#!/usr/bin/env bash
# Runs crypto_bench and `openssl speed` on the same machine, alternating for
# ROUNDS rounds, and prints the best figure of each side and our throughput
# as a ratio of OpenSSL's (best of rounds damps a busy machine's noise).
#   bench/crypto_side_by_side.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
seconds="${SECONDS_PER_RUN:-2}"
rounds="${ROUNDS:-3}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# openssl speed on 1 MiB blocks: the last column of its table, in kB/s (1000 bytes).
speed_bytes() {
  openssl speed -seconds "$seconds" -bytes 1048576 -evp "$1" 2>/dev/null |
    awk -v a="$1" 'tolower($1)==tolower(a) {print $NF}' | tr -d k
}

for round in $(seq "$rounds"); do
  TOLVANE_SOURCE_DIR="$here" "$build/bench/crypto_bench" --benchmark_format=json \
    --benchmark_min_time="$seconds" >"$tmp/ours.$round.json" 2>/dev/null
  {
    echo "$(speed_bytes sha1) $(speed_bytes sha256) $(speed_bytes aes-256-cbc)" \
      "$(openssl speed -seconds "$seconds" rsa2048 2>/dev/null | awk '/^rsa 2048 bits/ {print $6, $7}')"
  } >"$tmp/theirs.$round.txt"
done

python3 - "$tmp" "$rounds" <<'PY'
import json, sys
tmp, rounds = sys.argv[1], int(sys.argv[2])
names = ["BM_Sha1", "BM_Sha256", "BM_Aes256CbcSecretKeyEncrypt", "BM_Rsa2048SignDigest", "BM_Rsa2048VerifyDigest"]
ours = [0.0] * 5
theirs = [0.0] * 5
for r in range(1, rounds + 1):
    bench = {b["name"].split("/")[0]: b for b in json.load(open(f"{tmp}/ours.{r}.json"))["benchmarks"]}
    mine = [bench[n]["bytes_per_second"] for n in names[:3]] + [1e6 / bench[n]["real_time"] for n in names[3:]]
    fields = [float(x) for x in open(f"{tmp}/theirs.{r}.txt").read().split()]
    other = [x * 1000 for x in fields[:3]] + fields[3:5]
    ours = [max(a, b) for a, b in zip(ours, mine)]
    theirs = [max(a, b) for a, b in zip(theirs, other)]
mib = 1 << 20
rows = [("SHA-1, 1 MiB blocks (MiB/s)", mib), ("SHA-256, 1 MiB blocks (MiB/s)", mib),
        ("AES-256-CBC salted encrypt, 1 MiB (MiB/s)", mib), ("RSA-2048 sign (ops/s)", 1),
        ("RSA-2048 verify (ops/s)", 1)]
print(f"best of {rounds} rounds")
print(f"{'':44} {'ours':>10} {'openssl':>10} {'ratio':>7}")
for (name, unit), mine, other in zip(rows, ours, theirs):
    print(f"{name:44} {mine / unit:10.1f} {other / unit:10.1f} {mine / other:7.3f}")
PY
