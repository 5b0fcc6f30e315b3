#pragma once
// The one-time OpenSSL set-up every cryptographic operation stands on.

#include <cstddef>

namespace crypto {

/// Makes sure the process-wide OpenSSL set-up has run: the "default" and
/// "legacy" providers are loaded, the digests and ciphers the program selects
/// are fetched, and the random generator is seeded if OpenSSL reports it
/// unseeded. Any thread may call it; after the first call it costs one flag
/// test. A failed set-up raises crypto::Error and is tried again next call.
void require();

/// SeedSource is a source of operating-system random bytes with the three
/// steps seeding can fail at: obtaining the source, reading, releasing it.
/// Tests hand seed_random a source of their own.
class SeedSource {
 public:
  virtual ~SeedSource();
  virtual void open() = 0;
  virtual void read(unsigned char* bytes, std::size_t count) = 0;
  virtual void close() = 0;
};

/// SeedSource over the kernel's random device.
class OsSeedSource : public SeedSource {
 public:
  ~OsSeedSource() override;
  void open() override;
  void read(unsigned char* bytes, std::size_t count) override;
  void close() override;

 private:
  int fd_ = -1;
};

/// Draws limits::seed_size bytes from `source` and feeds them to OpenSSL's
/// generator. Raises crypto::Error (one text per failing step); the drawn
/// bytes are wiped before returning.
void seed_random(SeedSource& source);

}  // namespace crypto
