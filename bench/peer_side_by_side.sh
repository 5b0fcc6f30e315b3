#!/usr/bin/env bash
# Framed TLS peer stream against socat's TLS stream (OpenSSL), in one run,
# alternating rounds, TLS 1.3 with TLS_AES_128_GCM_SHA256 forced on both
# sides. Ours moves 64 KiB packets as digest-checked frames between two
# TLS sockets of ours, on one core (both ends on one scheduler) and as two
# processes on two cores; socat moves a file of random bytes, as two
# processes on two cores and as two processes on one core.
#
# Ceilings from `openssl speed` on one core (SHA-1, the frame digest the
# wire fixes, and AES-128-GCM): on one core every byte is hashed twice and
# ciphered twice, as two processes once each per process:
#   crypto ceiling, one core      1 / (2/sha1 + 2/aes)
#   crypto ceiling, two processes 1 / (1/sha1 + 1/aes)
# and the reference with the digest work added to it:
#   socat + digest, one core      1 / (1/socat_one_core + 2/sha1)
#   socat + digest, two processes 1 / (1/socat_two + 1/sha1)
# Ratios are ours over the figure (throughput), per round, then min /
# median / max.
#
# Usage: bench/peer_side_by_side.sh [build-dir]
#   ROUNDS (5), MIB per run (1024), CORE_A (2) and CORE_B (3) as settings.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
tool=$build/bench/peer_stream
data=$top/net/tests/data
[ -x "$tool" ] || { echo "build $tool first (cmake --build build --target peer_stream)" >&2; exit 1; }
for c in socat openssl taskset python3; do
  command -v "$c" >/dev/null || { echo "$c is missing (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/openssl.cnf" <<'CNF'
openssl_conf = openssl_init
[openssl_init]
ssl_conf = ssl_sect
[ssl_sect]
system_default = system_default_sect
[system_default_sect]
MinProtocol = TLSv1.3
MaxProtocol = TLSv1.3
Ciphersuites = TLS_AES_128_GCM_SHA256
CNF

exec python3 - "$tool" "$data" "$work" <<'PY'
import os, re, socket, statistics, subprocess, sys, time

tool, data, work = sys.argv[1:4]
rounds = int(os.environ.get("ROUNDS", "5"))
mib = int(os.environ.get("MIB", "1024"))
a, b = os.environ.get("CORE_A", "2"), os.environ.get("CORE_B", "3")
size = mib * 1024 * 1024
env = dict(os.environ, OPENSSL_CONF=os.path.join(work, "openssl.cnf"))
source = os.path.join(work, "data.bin")
with open(source, "wb") as out:
    for _ in range(mib):
        out.write(os.urandom(1024 * 1024))
subprocess.run(["cat", source], stdout=subprocess.DEVNULL, check=True)  # page cache

def speed(algorithm):
    """openssl speed on one core, 16 KiB blocks, bytes per second."""
    out = subprocess.run(["taskset", "-c", a, "openssl", "speed", "-seconds", "3", "-evp",
                          algorithm], capture_output=True, text=True, check=True).stdout
    line = [l for l in out.splitlines() if l.lower().startswith(algorithm.split("-")[0][:3])][-1]
    return float(line.split()[-1].rstrip("k")) * 1000

def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port

def ours_one_core():
    out = subprocess.run(["taskset", "-c", a, tool, "one-core", str(size), "65536"], env=env,
                         capture_output=True, text=True, check=True)
    assert "TLSv1.3 TLS_AES_128_GCM_SHA256" in out.stderr, out.stderr
    return float(out.stdout.split()[-1])

def ours_two():
    receiver = subprocess.Popen(["taskset", "-c", a, tool, "receive"], env=env,
                                stdout=subprocess.PIPE, text=True)
    port = receiver.stdout.readline().strip()
    out = subprocess.run(["taskset", "-c", b, tool, "send", port, str(size), "65536"], env=env,
                         capture_output=True, text=True, check=True)
    receiver.wait(timeout=60)
    assert receiver.returncode == 0
    return float(out.stdout.split()[-1])

def socat(listen_core, send_core):
    """socat's TLS stream from the file to /dev/null; both ends must succeed."""
    port = free_port()
    listener = subprocess.Popen(
        ["taskset", "-c", listen_core, "socat", "-u",
         f"OPENSSL-LISTEN:{port},bind=127.0.0.1,reuseaddr,cert={data}/relay.pem,"
         f"key={data}/relay.key,verify=0", "OPEN:/dev/null"], env=env)
    time.sleep(0.3)
    start = time.monotonic()
    subprocess.run(["taskset", "-c", send_core, "socat", "-u", "-b", "131072",
                    f"OPEN:{source}", f"OPENSSL:127.0.0.1:{port},verify=0"], env=env, check=True)
    listener.wait(timeout=60)
    elapsed = time.monotonic() - start
    assert listener.returncode == 0, "the socat listener failed"
    return size / elapsed

sha1, aes = speed("sha1"), speed("aes-128-gcm")
print(f"openssl speed, one core (core {a}), 16 KiB blocks:")
print(f"  sha1          {sha1 / 1e6:8.1f} MB/s")
print(f"  aes-128-gcm   {aes / 1e6:8.1f} MB/s")
crypto_one = 1 / (2 / sha1 + 2 / aes)
crypto_two = 1 / (1 / sha1 + 1 / aes)
print(f"crypto ceiling: one core {crypto_one / 1e6:.1f} MB/s, two processes "
      f"{crypto_two / 1e6:.1f} MB/s")
print(f"{rounds} rounds of {mib} MiB, cores {a} and {b}; MB/s:")
print(f"{'round':>5} {'ours 1c':>9} {'ours 2p':>9} {'socat 1c':>9} {'socat 2p':>9}")

ratios = {k: [] for k in ("one core / crypto ceiling", "two processes / crypto ceiling",
                          "one core / socat+digest", "two processes / socat+digest",
                          "one core / socat", "two processes / socat")}
for r in range(rounds):
    runs = [("o1", ours_one_core), ("o2", ours_two), ("s1", lambda: socat(a, a)),
            ("s2", lambda: socat(a, b))]
    if r % 2:
        runs.reverse()
    got = {name: run() for name, run in runs}
    print(f"{r + 1:>5} {got['o1'] / 1e6:9.1f} {got['o2'] / 1e6:9.1f} {got['s1'] / 1e6:9.1f} "
          f"{got['s2'] / 1e6:9.1f}")
    ratios["one core / crypto ceiling"].append(got["o1"] / crypto_one)
    ratios["two processes / crypto ceiling"].append(got["o2"] / crypto_two)
    ratios["one core / socat+digest"].append(got["o1"] * (1 / got["s1"] + 2 / sha1))
    ratios["two processes / socat+digest"].append(got["o2"] * (1 / got["s2"] + 1 / sha1))
    ratios["one core / socat"].append(got["o1"] / got["s1"])
    ratios["two processes / socat"].append(got["o2"] / got["s2"])

print("ratios, ours over the figure (min / median / max):")
for name, values in ratios.items():
    print(f"  {name:32} {min(values):5.2f} / {statistics.median(values):5.2f} / "
          f"{max(values):5.2f}")
PY
