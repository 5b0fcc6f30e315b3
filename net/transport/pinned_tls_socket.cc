/*
 * Opens a TLS client connection, then keeps or cuts it depending on whether the certificate's
 * SHA-1 digest equals the bytes the caller gave. The base constructor connects and finishes the
 * handshake first, so the peer's certificate is there when the check runs. A failed check leaves
 * the constructor as an exception, and no object remains.
 */
#include "net/transport/pinned_tls_socket.hh"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "sched/io/resolve.hh"
#include "sched/net/errors.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("net.PinnedTlsSocket");

namespace net {
namespace {
constexpr const char* no_certificate = "the peer presented no usable certificate";
constexpr const char* length_differs = "the fingerprint has another length than the pinned one";
constexpr const char* bytes_differ = "the fingerprint differs from the pinned one";
}  // namespace

PinnedTlsSocket::PinnedTlsSocket(const Endpoint& endpoint, const Fingerprint& fingerprint,
                                 const sched::OptionalDuration& timeout)
    : TlsSocket(std::make_shared<TlsContext>(), endpoint, timeout), fingerprint_(fingerprint) {
  try {
    check_peer_fingerprint();
  } catch (const FingerprintError& error) {
    VIMO_WARNING("%s: %s", *this, error.what());
    // The base destructor still runs after the rethrow; the flag set here makes it skip the flush
    // and the close exchange.
    refuse();
    throw;
  }
}

PinnedTlsSocket::PinnedTlsSocket(const std::string& host, const std::string& port,
                                 const Fingerprint& fingerprint,
                                 const sched::OptionalDuration& timeout)
    : PinnedTlsSocket(sched::resolve_tcp(host, port, false), fingerprint, timeout) {}

PinnedTlsSocket::~PinnedTlsSocket() = default;

void PinnedTlsSocket::check_peer_fingerprint() {
  VIMO_LOG(3, "%s: check the peer's fingerprint", *this);
  SSL* ssl = socket().native_handle();
  X509* certificate = SSL_get1_peer_certificate(ssl);
  VIMO_LOG(3, "connection %s, certificate %s", static_cast<const void*>(ssl),
           static_cast<const void*>(certificate));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool digested = certificate && X509_digest(certificate, EVP_sha1(), digest, &length) == 1;
  // `SSL_get1_peer_certificate` hands over a counted reference, so it is given back before any of
  // the throws below; null is accepted.
  X509_free(certificate);
  if (!digested) throw FingerprintError(no_certificate);
  // The comparison below reads `length` bytes from both buffers, so the sizes must agree first.
  // SHA-1 yields 20 bytes; a 32-byte pin ends here.
  if (length != fingerprint_.size()) throw FingerprintError(length_differs);
  if (CRYPTO_memcmp(digest, fingerprint_.data(), length) != 0) throw FingerprintError(bytes_differ);
  VIMO_LOG(2, "%s: peer fingerprint matches", *this);
}

}  // namespace net
