/*
 * Builds OpenSSL contexts, either bare for a client or with a certificate, key and optional DH
 * parameters taken from PEM texts or files. The other constructors delegate to the one taking only
 * a method, so the compression and version limits are set before any credentials are loaded. A
 * failing OpenSSL step ends in `fail`, which turns the library's error queue into a net::Error.
 * Temporary OpenSSL objects sit in unique pointers, so a throw between steps frees them.
 */
#include "net/transport/tls_context.hh"

#include <fstream>
#include <memory>
#include <sstream>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "sched/net/errors.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("net.TlsContext");

namespace net {
namespace {

constexpr const char* step_failed = "TLS context: %s failed: %s";
constexpr const char* unreadable = "TLS context: cannot read %s";

// Reports the oldest entry of this thread's OpenSSL error queue and clears the rest, so leftovers
// are not taken for the cause of a later failure. With an empty queue the text stays "no detail".
[[noreturn]] void fail(const char* step) {
  const unsigned long code = ERR_get_error();
  char text[256] = "no detail";
  if (code) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  VIMO_LOG(2, "%s failed: %s", step, text);
  throw Error(vimo::format_string(step_failed, step, text));
}

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// The BIO reads directly from the string's buffer without copying it, so `text` must outlive the
// result. The queue is cleared first so that `fail` names an error of this step and not an earlier
// one.
std::unique_ptr<BIO, BioFree> memory(const std::string& text, const char* step) {
  ERR_clear_error();
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!bio) fail(step);
  return bio;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A path that cannot be opened leaves `in` failed. An empty file gives an empty string, which
  // for DH parameters means the same as having none.
  if (!in) throw Error(vimo::format_string(unreadable, path));
  return text.str();
}

}  // namespace

TlsContext::TlsContext(Method method) : context_(method) {
  SSL_CTX* native = context_.native_handle();
  SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION);
  if (!SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION)) fail("setting the lowest version");
}

TlsContext::TlsContext() : TlsContext(client) {}

TlsContext::TlsContext(const std::string& certificate_pem, const std::string& key_pem,
                       const std::string& dh_pem, Method method)
    : TlsContext(method) {
  SSL_CTX* native = context_.native_handle();
  {
    auto bio = memory(certificate_pem, "reading the certificate");
    std::unique_ptr<X509, X509Free> certificate(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate) fail("reading the certificate");
    // The context takes its own reference, so the local one may be dropped at the end of the
    // block. The same holds for the key below.
    if (SSL_CTX_use_certificate(native, certificate.get()) != 1) fail("using the certificate");
  }
  {
    // An empty pass phrase callback: a key that asks for one is refused
    // instead of prompting on the terminal.
    auto bio = memory(key_pem, "reading the private key");
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PrivateKey(
        bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
    if (!key) fail("reading the private key");
    if (SSL_CTX_use_PrivateKey(native, key.get()) != 1) fail("using the private key");
    // Needs both the certificate and the key in the context, so it comes after both have been
    // loaded.
    if (SSL_CTX_check_private_key(native) != 1) fail("matching the key to the certificate");
  }
  if (!dh_pem.empty()) {
    auto bio = memory(dh_pem, "reading the DH parameters");
    std::unique_ptr<EVP_PKEY, PkeyFree> dh(PEM_read_bio_Parameters(bio.get(), nullptr));
    if (!dh) fail("reading the DH parameters");
    // Ownership passes only on success; on failure `dh` still frees the parameters, which is why
    // the release comes after the check.
    if (SSL_CTX_set0_tmp_dh_pkey(native, dh.get()) != 1) fail("using the DH parameters");
    dh.release();  // the context owns it now
  }
}

std::shared_ptr<TlsContext> TlsContext::from_files(const std::string& certificate_path,
                                                   const std::string& key_path,
                                                   const std::string& dh_path, Method method) {
  return std::make_shared<TlsContext>(read_file(certificate_path), read_file(key_path),
                                      dh_path.empty() ? std::string() : read_file(dh_path), method);
}

}  // namespace net
