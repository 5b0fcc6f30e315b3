#!/usr/bin/env bash
# Runs crypto_bench and `openssl speed` on the same machine in one go and
# prints our throughput as a ratio of OpenSSL's own.
#   bench/crypto_side_by_side.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
seconds="${SECONDS_PER_RUN:-3}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

TOLVANE_SOURCE_DIR="$here" "$build/bench/crypto_bench" --benchmark_format=json \
  --benchmark_min_time="$seconds" >"$tmp/ours.json" 2>/dev/null

# openssl speed on 1 MiB blocks: the last column of its table, in kB/s (1000 bytes).
speed_bytes() {
  openssl speed -seconds "$seconds" -bytes 1048576 -evp "$1" 2>/dev/null | awk -v a="$1" 'tolower($1)==tolower(a) {print $NF}' | tr -d k
}
sha1=$(speed_bytes sha1)
sha256=$(speed_bytes sha256)
aes=$(speed_bytes aes-256-cbc)
rsa_line=$(openssl speed -seconds "$seconds" rsa2048 2>/dev/null | awk '/^rsa 2048 bits/ {print $6, $7}')

python3 - "$tmp/ours.json" "$sha1" "$sha256" "$aes" $rsa_line <<'PY'
import json, sys
ours = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
sha1, sha256, aes = (float(x) * 1000 for x in sys.argv[2:5])
sign_s, verify_s = float(sys.argv[5]), float(sys.argv[6])
def mib(x): return x / (1 << 20)
rows = [
    ("SHA-1, 1 MiB blocks (MiB/s)", ours["BM_Sha1"]["bytes_per_second"], sha1, mib),
    ("SHA-256, 1 MiB blocks (MiB/s)", ours["BM_Sha256"]["bytes_per_second"], sha256, mib),
    ("AES-256-CBC salted encrypt, 1 MiB (MiB/s)", ours["BM_Aes256CbcSecretKeyEncrypt"]["bytes_per_second"], aes, mib),
    ("RSA-2048 sign (ops/s)", 1e6 / ours["BM_Rsa2048SignDigest"]["real_time"], sign_s, lambda x: x),
    ("RSA-2048 verify (ops/s)", 1e6 / ours["BM_Rsa2048VerifyDigest"]["real_time"], verify_s, lambda x: x),
]
print(f"{'':44} {'ours':>10} {'openssl':>10} {'ratio':>7}")
for name, mine, theirs, unit in rows:
    print(f"{name:44} {unit(mine):10.1f} {unit(theirs):10.1f} {mine / theirs:7.3f}")
PY
