// Throughput of the cryptography's hot paths, for comparison with
// `openssl speed` (see crypto_side_by_side.sh).

#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "crypto/ciphers/secret_key.hh"
#include "crypto/digest.hh"
#include "crypto/identity/key_pair.hh"
#include "crypto/identity/pem.hh"
#include "crypto/random.hh"

namespace {

// Times hashing and AES-256-CBC encryption over one shared block of 1 MiB, and RSA signing and
// verifying of a short digest. The block and the key pair are function-local statics, built on
// first use and then shared by the benchmarks. Each benchmark fetches its inputs before its loop,
// so that random data, key loading and key setup stay out of the timing. The hashes and the cipher
// report bytes per second, the RSA operations only time.
constexpr std::size_t block_size = 1 << 20;

const crypto::Bytes& block() {
  static const crypto::Bytes data = crypto::random_buffer(block_size);
  return data;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives an empty string, not an error; key_pair relies on this to
  // detect a missing key.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const crypto::KeyPair& key_pair() {
  static const crypto::KeyPair pair = [] {
    // Without the variable the path is relative, so the key files are found only when the program
    // runs from the source root.
    const char* source = std::getenv("TOLVANE_SOURCE_DIR");
    std::string dir = std::string(source ? source : ".") + "/crypto/tests/data/";
    std::string pem = read_file(dir + "alice.pem");
    // With no key file to read, a fresh RSA key of 2048 bits stands in, so the benchmark still
    // runs.
    if (pem.empty()) return crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 2048);
    return crypto::KeyPair(crypto::public_key_from_pem(read_file(dir + "alice.pub.pem")),
                           crypto::private_key_from_pem(pem));
  }();
  return pair;
}

void digest(benchmark::State& state, crypto::DigestAlgorithm algorithm) {
  const crypto::Bytes& data = block();
  for (auto _ : state) benchmark::DoNotOptimize(crypto::hash(data, algorithm));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_Sha1(benchmark::State& state) { digest(state, crypto::DigestAlgorithm::sha1); }
void BM_Sha256(benchmark::State& state) { digest(state, crypto::DigestAlgorithm::sha256); }

void BM_Aes256CbcSecretKeyEncrypt(benchmark::State& state) {
  const crypto::Bytes& data = block();
  // Built once, so the loop times encrypt alone and not the construction from the password.
  crypto::SecretKey key(crypto::CipherAlgorithm::aes_256_cbc, std::string("benchmark password"),
                        crypto::DigestAlgorithm::sha256);
  for (auto _ : state) benchmark::DoNotOptimize(key.encrypt(data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_Rsa2048SignDigest(benchmark::State& state) {
  const crypto::PrivateKey& key = key_pair().private_key();
  // Hashed ahead of the loop: the timing covers the private key operation, not SHA-256.
  const crypto::Bytes digest =
      crypto::hash(std::string("message"), crypto::DigestAlgorithm::sha256);
  for (auto _ : state) benchmark::DoNotOptimize(key.sign_digest(digest));
}

void BM_Rsa2048VerifyDigest(benchmark::State& state) {
  const crypto::KeyPair& pair = key_pair();
  const crypto::Bytes digest =
      crypto::hash(std::string("message"), crypto::DigestAlgorithm::sha256);
  // One signature serves all rounds, so signing isn't part of the time.
  const crypto::Bytes signature = pair.private_key().sign_digest(digest);
  for (auto _ : state) benchmark::DoNotOptimize(pair.public_key().verify_digest(signature, digest));
}

}  // namespace

// UseRealTime bases the reported rate on wall time instead of CPU time.
BENCHMARK(BM_Sha1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Sha256)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Aes256CbcSecretKeyEncrypt)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Rsa2048SignDigest)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Rsa2048VerifyDigest)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
