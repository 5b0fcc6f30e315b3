/*
 * Converts RSA keys between PEM text and the library's key types by way of OpenSSL memory streams.
 * Both readers wrap the text, parse it and admit only RSA keys; the writer produces the public
 * form that public_key_from_pem() reads. Smart pointers own the streams and the parsed keys, so a
 * throw midway frees them.
 */
#include "crypto/identity/pem.hh"

#include <memory>

#include <openssl/bio.h>
#include <openssl/pem.h>

#include "crypto/error.hh"
#include "crypto/keys/rsa/key_build.hh"
#include "crypto/keys/rsa/private_key.hh"
#include "crypto/keys/rsa/public_key.hh"
#include "crypto/limits.hh"
#include "crypto/setup.hh"
#include "vimo/core/assert.hh"

namespace crypto {

namespace {
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

BioPtr memory_of(const std::string& text) {
  // A key's PEM text is a few kilobytes; refusing anything longer also keeps
  // the size within what OpenSSL's memory stream takes.
  if (text.size() > limits::pem_text_max)
    throw Error(vimo::format_string("a PEM text of %s bytes is too large", text.size()));
  // The stream reads the text in place without a copy, so the string has to outlive it.
  BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!bio) raise_openssl_error("creating a memory stream failed: %s");
  return bio;
}
}  // namespace

PrivateKey private_key_from_pem(const std::string& pem) {
  require();
  BioPtr bio = memory_of(pem);
  PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) raise_openssl_error("reading a PEM private key failed: %s");
  // Tested before release(), while the smart pointer still frees the key if this throws.
  if (!rsa::detail::is_rsa(key.get())) throw Error("the PEM private key is not an RSA key");
  auto implementation =
      std::make_unique<rsa::PrivateKey>(rsa::PrivateKey::from_pkey(key.release()));
  return PrivateKey(std::move(implementation));
}

PublicKey public_key_from_pem(const std::string& pem) {
  require();
  BioPtr bio = memory_of(pem);
  // Expects a PUBLIC KEY block; the RSA PUBLIC KEY form is not read by this call.
  PkeyPtr key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key) raise_openssl_error("reading a PEM public key failed: %s");
  if (!rsa::detail::is_rsa(key.get())) throw Error("the PEM public key is not an RSA key");
  auto implementation = std::make_unique<rsa::PublicKey>(rsa::PublicKey::from_pkey(key.release()));
  return PublicKey(std::move(implementation));
}

std::string public_key_to_pem(const PublicKey& key) {
  auto rsa_key = dynamic_cast<const rsa::PublicKey*>(key.implementation());
  VIMO_ASSERT(rsa_key && rsa_key->pkey());
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), rsa_key->pkey()) != 1)
    raise_openssl_error("writing a PEM public key failed: %s");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  // The data belongs to the stream and has no terminating null, so it is copied by length before
  // the stream is freed on return.
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace crypto
