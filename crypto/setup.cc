/*
 * Brings up the process-wide OpenSSL state on first use and seeds the random generator when it
 * needs it. Everything goes through one Setup instance: require() only forces its construction,
 * while the fetched_* lookups construct it if necessary and then read its tables. Construction
 * loads providers, fetches algorithms and then checks the generator, and destruction releases in
 * the opposite order. Seeding runs over the SeedSource interface as open, read, close.
 */
#include "crypto/setup.hh"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <openssl/evp.h>
#include "crypto/detail/algorithm_table.hh"
#include "crypto/error.hh"
#include "crypto/limits.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.setup");

namespace crypto {

namespace {

constexpr const char* os_random_device = "/dev/urandom";
constexpr const char* text_open_failed = "cannot open the system random source %s: %s";
constexpr const char* text_read_failed = "cannot read the system random source: %s";
constexpr const char* text_close_failed = "cannot release the system random source: %s";
constexpr const char* text_provider_failed = "cannot load the OpenSSL provider \"%s\": %s";

// Setup is the process-wide OpenSSL state: built by the first require(),
// destroyed at process exit after everything constructed later.
class Setup {
 public:
  Setup() {
    VIMO_LOG_SCOPE(2, "setting up OpenSSL");
    // Loaded by name because loading any provider explicitly turns off OpenSSL's automatic
    // fallback to the default one. Both providers must be in place before the fetches below, which
    // search the loaded ones.
    default_ = OSSL_PROVIDER_load(nullptr, "default");
    if (!default_) {
      std::string text = openssl_error_text();
      ERR_clear_error();
      throw Error(vimo::format_string(text_provider_failed, "default", text));
    }
    // The legacy provider carries DES, DESX, RC2, Blowfish and CAST; without
    // it those selectors raise when chosen, everything else keeps working.
    legacy_ = OSSL_PROVIDER_load(nullptr, "legacy");
    if (!legacy_) {
      VIMO_WARNING(text_provider_failed, "legacy", openssl_error_text());
      ERR_clear_error();
    }
    // An index without a fetch name, or one whose fetch fails, keeps its null entry.
    for (int i = 0; i < detail::digest_count; ++i) {
      if (const char* name = detail::digest_fetch_name(i))
        digests_[i] = EVP_MD_fetch(nullptr, name, nullptr);
    }
    for (int i = 0; i < detail::cipher_count; ++i) {
      if (const char* name = detail::cipher_fetch_name(i))
        ciphers_[i] = EVP_CIPHER_fetch(nullptr, name, nullptr);
    }
    // A fetch that failed leaves its reason queued; the selector reports it.
    ERR_clear_error();
    if (RAND_status() != 1) {
      OsSeedSource source;
      seed_random(source);
    }
  }
  ~Setup() {
    // Fetched algorithms belong to their providers, so they go before the unloading. The free
    // functions ignore null entries.
    for (EVP_MD* md : digests_) EVP_MD_free(md);
    for (EVP_CIPHER* cipher : ciphers_) EVP_CIPHER_free(cipher);
    if (legacy_) OSSL_PROVIDER_unload(legacy_);
    OSSL_PROVIDER_unload(default_);
  }
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  // The index is not checked: it must lie in 0 to digest_count - 1. The result may be null.
  const EVP_MD* digest(int index) const { return digests_[index]; }
  const EVP_CIPHER* cipher(int index) const { return ciphers_[index]; }

 private:
  // Fetched once, constant afterwards: lookups take no lock.
  EVP_MD* digests_[detail::digest_count] = {};
  EVP_CIPHER* ciphers_[detail::cipher_count] = {};
  OSSL_PROVIDER* default_ = nullptr;
  OSSL_PROVIDER* legacy_ = nullptr;
};

Setup& setup() {
  // C++ lets one thread construct a local static while others wait. If the constructor throws, the
  // static stays unbuilt and the next call starts over.
  static Setup instance;
  return instance;
}

}  // namespace

void require() { (void)setup(); }

namespace detail {

const EVP_MD* fetched_digest(int index) { return setup().digest(index); }
const EVP_CIPHER* fetched_cipher(int index) { return setup().cipher(index); }

}  // namespace detail

SeedSource::~SeedSource() = default;

OsSeedSource::~OsSeedSource() {
  // Closes a descriptor that close() has not already taken; a failure goes unreported, as a
  // destructor should not throw.
  if (fd_ >= 0) ::close(fd_);
}

void OsSeedSource::open() {
  // O_CLOEXEC keeps the descriptor from leaking into programs this process starts.
  fd_ = ::open(os_random_device, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    throw Error(vimo::format_string(text_open_failed, os_random_device, std::strerror(errno)));
}

void OsSeedSource::read(unsigned char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    // A read may return fewer bytes than asked: if 100 of 256 arrive, the next call asks for 156
    // at offset 100. An interrupted call is simply repeated.
    ssize_t n = ::read(fd_, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of data and sets no errno, hence the text of its own.
    if (n <= 0)
      throw Error(
          vimo::format_string(text_read_failed, n == 0 ? "end of data" : std::strerror(errno)));
    done += static_cast<std::size_t>(n);
  }
}

void OsSeedSource::close() {
  int fd = fd_;
  // Forgotten before closing, so that the destructor does not close the same number again when the
  // close below raises.
  fd_ = -1;
  if (::close(fd) != 0) throw Error(vimo::format_string(text_close_failed, std::strerror(errno)));
}

void seed_random(SeedSource& source) {
  VIMO_LOG(2, "seeding the random generator from the system");
  unsigned char seed[limits::seed_size];
  // The destructor wipes the seed on every way out, exceptions included. OPENSSL_cleanse is used
  // because a plain memset of a dying buffer may be optimised away.
  struct Wipe {
    unsigned char* bytes;
    ~Wipe() { OPENSSL_cleanse(bytes, limits::seed_size); }
  } wipe{seed};
  source.open();
  try {
    source.read(seed, sizeof seed);
  } catch (...) {
    // The read failure is the one to report, so a second failure while closing is swallowed.
    try {
      source.close();
    } catch (...) {
    }
    throw;
  }
  // A failing close raises here, before the generator has received the seed.
  source.close();
  RAND_seed(seed, sizeof seed);
}

}  // namespace crypto
