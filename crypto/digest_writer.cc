/*
 * Gathers written bytes in pending_ and hands them to OpenSSL one full piece at a time. Bytes come
 * in through put(); finish() digests what is left over, takes the result and closes the writer to
 * further bytes.
 */
#include "crypto/digest_writer.hh"

#include <algorithm>
#include <cstring>

#include "crypto/error.hh"
#include "crypto/setup.hh"
#include "vimo/core/assert.hh"

namespace crypto {

DigestWriter::DigestWriter(DigestAlgorithm algorithm) : context_(EVP_MD_CTX_new()) {
  require();
  if (!context_) raise_openssl_error("creating a digest context failed: %s");
  if (EVP_DigestInit_ex(context_.get(), digest_by_algorithm(algorithm), nullptr) <= 0)
    raise_openssl_error("digest initialisation failed: %s");
}

DigestWriter::~DigestWriter() = default;

void DigestWriter::put(const void* data, std::size_t size) {
  VIMO_ASSERT_MSG(!finished_, "a finished digest takes no more bytes");
  const auto* bytes = static_cast<const unsigned char*>(data);
  // With 4000 bytes pending and 5000 arriving, 96 complete the piece, 4096 more make another, and
  // 808 stay pending.
  while (size > 0) {
    const std::size_t n = std::min(size, piece_bytes - pending_size_);
    std::memcpy(pending_ + pending_size_, bytes, n);
    pending_size_ += n;
    bytes += n;
    size -= n;
    if (pending_size_ == piece_bytes) digest_pending();
  }
}

void DigestWriter::digest_pending() {
  // Lets finish() skip the update when the last piece came out exactly full.
  if (pending_size_ == 0) return;
  if (EVP_DigestUpdate(context_.get(), pending_, pending_size_) <= 0)
    raise_openssl_error("digest update failed: %s");
  pending_size_ = 0;
}

Bytes DigestWriter::finish() {
  VIMO_ASSERT_MSG(!finished_, "a digest is finished once");
  digest_pending();
  // Set before the final step, so that a failure there also closes the writer.
  finished_ = true;
  Bytes result(static_cast<std::int64_t>(EVP_MD_get_size(EVP_MD_CTX_get0_md(context_.get()))));
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_.get(), result.data(), &length) <= 0)
    raise_openssl_error("digest finalisation failed: %s");
  result.resize(length);
  return result;
}

}  // namespace crypto
