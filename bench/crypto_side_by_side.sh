#!/usr/bin/env bash
# Runs crypto_bench and `openssl speed` on the same machine, alternating for
# ROUNDS rounds (ours, then OpenSSL's, in every round), and prints for each
# operation the ratio of the two sides within each round, then the min /
# median / max of those ratios. A ratio is ours over OpenSSL's in time per
# byte or per operation: below 1 we are faster, above 1 slower. Each round
# is compared with itself only, so a quiet moment on one side in one round
# cannot pair with a busy moment of the other side in another.
#   bench/crypto_side_by_side.sh [build-dir]
#   ROUNDS=7 SECONDS_PER_RUN=2 bench/crypto_side_by_side.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
seconds="${SECONDS_PER_RUN:-2}"
rounds="${ROUNDS:-5}"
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
import json, statistics, sys
tmp, rounds = sys.argv[1], int(sys.argv[2])
names = ["BM_Sha1", "BM_Sha256", "BM_Aes256CbcSecretKeyEncrypt", "BM_Rsa2048SignDigest",
         "BM_Rsa2048VerifyDigest"]
rows = ["SHA-1, 1 MiB blocks", "SHA-256, 1 MiB blocks", "AES-256-CBC salted encrypt, 1 MiB",
        "RSA-2048 sign", "RSA-2048 verify"]
# Per round and operation: our rate and OpenSSL's, in bytes/s or operations/s.
ours, theirs = [], []
for r in range(1, rounds + 1):
    bench = {b["name"].split("/")[0]: b
             for b in json.load(open(f"{tmp}/ours.{r}.json"))["benchmarks"]}
    ours.append([bench[n]["bytes_per_second"] for n in names[:3]] +
                [1e6 / bench[n]["real_time"] for n in names[3:]])
    fields = [float(x) for x in open(f"{tmp}/theirs.{r}.txt").read().split()]
    theirs.append([x * 1000 for x in fields[:3]] + fields[3:5])
print(f"{rounds} alternating rounds; ratio = our time / OpenSSL's time (below 1: faster)")
print(f"{'':36} " + " ".join(f"{'r' + str(r):>6}" for r in range(1, rounds + 1)) +
      f" {'min':>6} {'median':>6} {'max':>6}")
for i, name in enumerate(rows):
    # Rates are inverse times: time ratio = their rate / our rate.
    ratios = [theirs[r][i] / ours[r][i] for r in range(rounds)]
    print(f"{name:36} " + " ".join(f"{x:6.3f}" for x in ratios) +
          f" {min(ratios):6.3f} {statistics.median(ratios):6.3f} {max(ratios):6.3f}")
unit = [(1 << 20, "MiB/s")] * 3 + [(1, "ops/s")] * 2
print()
print("medians of each side's own rounds (for scale only; the ratios above pair rounds)")
for i, name in enumerate(rows):
    scale, label = unit[i]
    mine = statistics.median(o[i] for o in ours) / scale
    other = statistics.median(t[i] for t in theirs) / scale
    print(f"{name:36} ours {mine:10.1f} {label}   openssl {other:10.1f} {label}")
PY
