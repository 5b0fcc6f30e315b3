#pragma once
// The texts of a request signature: canonical request, credential scope,
// string to sign, signing key.

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "crypto/bytes.hh"
#include "http/method.hh"
#include "vimo/core/printable.hh"

namespace objectstore {

/// Names compare byte by byte, so the table order is the canonical order.
using Table = std::map<std::string, std::string>;

/// The signature algorithm; its text is the Authorization header's scheme.
enum class Algorithm { hmac_sha256 = 0 };
/// The last element of a credential scope.
enum class ScopeTerminator { request = 0 };
/// The provider's service names; the object store is `s3`.
enum class Service { iam = 0, s3 = 1, sts = 2 };

std::ostream& operator<<(std::ostream& out, Algorithm value);
std::ostream& operator<<(std::ostream& out, ScopeTerminator value);
std::ostream& operator<<(std::ostream& out, Service value);

/// The time as YYYYMMDD.
std::string date_form(const boost::posix_time::ptime& time);
/// The time as YYYYMMDDTHHMMSSZ, sub-second parts dropped.
std::string stamp_form(const boost::posix_time::ptime& time);

/// CanonicalRequest is the text a request is signed over: method, escaped
/// path, query, headers, signed header names and payload digest, one per
/// line.
class CanonicalRequest : public vimo::Printable {
 public:
  /// `path` is already escaped; query names and values are escaped here.
  CanonicalRequest(http::Method method, const std::string& path, const Table& query,
                   const Table& headers, const std::vector<std::string>& signed_headers,
                   const std::string& payload_hash);

  static std::string canonical_query(const Table& query);
  static std::string canonical_headers(const Table& headers);
  static std::string signed_headers(const std::vector<std::string>& names);

  const std::string& text() const { return text_; }
  void print(std::ostream& out) const override;

 private:
  std::string text_;
};

/// Lower-case hexadecimal SHA-256 of the canonical request's text.
std::string hex_digest(const CanonicalRequest& request);

/// CredentialScope is date/region/service/terminator.
class CredentialScope : public vimo::Printable {
 public:
  CredentialScope(const boost::posix_time::ptime& time, Service service, const std::string& region);
  const std::string& text() const { return text_; }
  void print(std::ostream& out) const override;

 private:
  std::string text_;
};

/// StringToSign is algorithm, time stamp, scope and the hashed canonical
/// request, one per line.
class StringToSign : public vimo::Printable {
 public:
  StringToSign(const boost::posix_time::ptime& time, const CredentialScope& scope,
               const std::string& hashed_request, Algorithm algorithm);
  const std::string& text() const { return text_; }
  void print(std::ostream& out) const override;

 private:
  std::string text_;
};

/// SigningKey is the key derived from the secret key for one day, region
/// and service. It never prints or logs its bytes, and wipes them when
/// destroyed.
class SigningKey : public vimo::Printable {
 public:
  SigningKey(const std::string& secret_key, const boost::posix_time::ptime& time,
             const std::string& region, Service service);
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;
  ~SigningKey() override;

  /// Lower-case hexadecimal HMAC-SHA256 of the text under the key.
  std::string sign(const std::string& text) const;
  void print(std::ostream& out) const override;

 private:
  crypto::Bytes key_;
};

/// HMAC-SHA256 of the text's bytes under the key.
crypto::Bytes hmac(const crypto::Bytes& key, const std::string& text);

}  // namespace objectstore
