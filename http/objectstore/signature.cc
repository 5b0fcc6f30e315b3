#include "http/objectstore/signature.hh"

#include <ostream>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "crypto/digest.hh"
#include "http/request/utility.hh"
#include "vimo/bytes/hex.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("objectstore.signature");

namespace objectstore {

std::ostream& operator<<(std::ostream& out, Algorithm value) {
  switch (value) {
    case Algorithm::hmac_sha256:
      return out << "AWS4-HMAC-SHA256";
  }
  vimo::unreachable();
}

std::ostream& operator<<(std::ostream& out, ScopeTerminator value) {
  switch (value) {
    case ScopeTerminator::request:
      return out << "aws4_request";
  }
  vimo::unreachable();
}

std::ostream& operator<<(std::ostream& out, Service value) {
  switch (value) {
    case Service::iam:
      return out << "iam";
    case Service::s3:
      return out << "s3";
    case Service::sts:
      return out << "sts";
  }
  vimo::unreachable();
}

std::string date_form(const boost::posix_time::ptime& time) {
  return boost::posix_time::to_iso_string(time).substr(0, 8);
}

std::string stamp_form(const boost::posix_time::ptime& time) {
  return boost::posix_time::to_iso_string(time).substr(0, 15) + "Z";
}

namespace {
// Joins the pieces with the separator.
template <class Range, class Piece>
std::string joined(const Range& range, char separator, Piece piece) {
  std::string out;
  for (const auto& item : range) {
    out += piece(item);
    out.push_back(separator);
  }
  if (!out.empty()) out.pop_back();
  return out;
}
}  // namespace

std::string CanonicalRequest::canonical_query(const Table& query) {
  return joined(query, '&', [](const Table::value_type& entry) {
    return http::escape(entry.first) + "=" + http::escape(entry.second);
  });
}

std::string CanonicalRequest::canonical_headers(const Table& headers) {
  return joined(headers, '\n', [](const Table::value_type& entry) {
    return boost::algorithm::to_lower_copy(entry.first) + ":" + entry.second;
  });
}

std::string CanonicalRequest::signed_headers(const std::vector<std::string>& names) {
  return joined(names, ';',
                [](const std::string& name) { return boost::algorithm::to_lower_copy(name); });
}

CanonicalRequest::CanonicalRequest(http::Method method, const std::string& path, const Table& query,
                                   const Table& headers,
                                   const std::vector<std::string>& signed_header_names,
                                   const std::string& payload_hash)
    : text_(vimo::format_string("%s\n%s\n%s\n%s\n\n%s\n%s", method, path, canonical_query(query),
                                canonical_headers(headers), signed_headers(signed_header_names),
                                payload_hash)) {}

void CanonicalRequest::print(std::ostream& out) const { out << text_; }

std::string hex_digest(const CanonicalRequest& request) {
  auto digest = crypto::hash(crypto::BytesView(request.text()), crypto::DigestAlgorithm::sha256);
  return vimo::hex::encode(digest.buffer());
}

CredentialScope::CredentialScope(const boost::posix_time::ptime& time, Service service,
                                 const std::string& region)
    : text_(vimo::format_string("%s/%s/%s/%s", date_form(time), region, service,
                                ScopeTerminator::request)) {}

void CredentialScope::print(std::ostream& out) const { out << text_; }

StringToSign::StringToSign(const boost::posix_time::ptime& time, const CredentialScope& scope,
                           const std::string& hashed_request, Algorithm algorithm)
    : text_(vimo::format_string("%s\n%s\n%s\n%s", algorithm, stamp_form(time), scope.text(),
                                hashed_request)) {}

void StringToSign::print(std::ostream& out) const { out << text_; }

crypto::Bytes hmac(const crypto::Bytes& key, const std::string& text) {
  return crypto::hmac(crypto::BytesView(text), key, crypto::DigestAlgorithm::sha256);
}

SigningKey::SigningKey(const std::string& secret_key, const boost::posix_time::ptime& time,
                       const std::string& region, Service service) {
  crypto::Bytes k0(std::string("AWS4") + secret_key);
  crypto::Bytes k1 = hmac(k0, date_form(time));
  k0.wipe();
  crypto::Bytes k2 = hmac(k1, vimo::format_string("%s", region));
  k1.wipe();
  crypto::Bytes k3 = hmac(k2, vimo::format_string("%s", service));
  k2.wipe();
  key_ = hmac(k3, vimo::format_string("%s", ScopeTerminator::request));
  k3.wipe();
}

SigningKey::~SigningKey() { key_.wipe(); }

std::string SigningKey::sign(const std::string& text) const {
  return vimo::hex::encode(hmac(key_, text).buffer());
}

void SigningKey::print(std::ostream& out) const { out << "SigningKey(hidden)"; }

}  // namespace objectstore
