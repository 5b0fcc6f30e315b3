#include "http/objectstore/signer.hh"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "crypto/digest.hh"
#include "http/objectstore/escape.hh"
#include "vimo/bytes/hex.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("objectstore.signer");

namespace objectstore {

namespace {
const char* const header_date = "x-amz-date";
const char* const header_content_sha256 = "x-amz-content-sha256";
const char* const header_security_token = "x-amz-security-token";
const char* const header_host = "host";
const char* const header_content_type = "content-type";
const char* const header_authorization = "Authorization";
}  // namespace

std::string amz_date(const boost::posix_time::ptime& time) { return stamp_form(time); }

std::string hex_sha256(const crypto::BytesView& bytes) {
  return vimo::hex::encode(crypto::hash(bytes, crypto::DigestAlgorithm::sha256).buffer());
}

std::string hex_md5(const crypto::BytesView& bytes) {
  return vimo::hex::encode(crypto::hash(bytes, crypto::DigestAlgorithm::md5).buffer());
}

boost::posix_time::ptime request_time(const Credentials& credentials) {
  auto now = utc_now();
  if (credentials.skew.is_special()) {
    VIMO_LOG(2, "no usable clock skew (%s): signing with the local time", credentials.skew);
    return now;
  }
  auto time = now - credentials.skew;
  VIMO_LOG(2, "request time %s (skew %s)", time, credentials.skew);
  return time;
}

Table attempt_headers(const Table& caller_headers, const boost::posix_time::ptime& time,
                      const std::string& payload_hash, const Credentials& credentials,
                      const std::string& host, const std::string& content_type) {
  Table headers(caller_headers);
  headers[header_date] = amz_date(time);
  headers[header_content_sha256] = payload_hash;
  headers[header_security_token] = credentials.session_token;
  headers[header_host] = host;
  if (!content_type.empty()) headers[header_content_type] = content_type;
  return headers;
}

std::vector<std::string> header_names(const Table& headers) {
  std::vector<std::string> names;
  names.reserve(headers.size());
  for (const auto& entry : headers) names.push_back(entry.first);
  return names;
}

StringToSign string_to_sign(const Credentials& credentials, const boost::posix_time::ptime& time,
                            const std::string& hashed_request) {
  CredentialScope scope(time, Service::s3, credentials.region);
  StringToSign result(time, scope, hashed_request, Algorithm::hmac_sha256);
  VIMO_LOG(4, "string to sign:\n%s", result);
  return result;
}

std::string authorization(const Credentials& credentials, const boost::posix_time::ptime& time,
                          const CanonicalRequest& request, const Table& headers) {
  auto hashed = hex_digest(request);
  auto text = string_to_sign(credentials, time, hashed);
  SigningKey key(credentials.secret_key, time, credentials.region, Service::s3);
  // Components in byte order of their names, which puts Signature before
  // SignedHeaders; the store accepts them in any order.
  Table components;
  components[vimo::format_string("%s Credential", Algorithm::hmac_sha256)] =
      credentials.credential(time, Service::s3);
  components["SignedHeaders"] = CanonicalRequest::signed_headers(header_names(headers));
  components["Signature"] = key.sign(text.text());
  std::string value;
  for (const auto& component : components) {
    value += component.first + "=" + component.second + ", ";
  }
  value.resize(value.size() - 2);
  VIMO_LOG(4, "authorization: %s", value);
  return value;
}

SignedRequest sign_request(const Credentials& credentials, const boost::posix_time::ptime& time,
                           http::Method method, const std::string& path, const Table& query,
                           const Table& caller_headers, const crypto::BytesView& payload,
                           const std::string& host, const std::string& content_type) {
  return sign_request(credentials, time, method, path, query, caller_headers,
                      payload_digest(payload), host, content_type);
}

std::string payload_digest(const crypto::BytesView& payload) { return hex_sha256(payload); }

SignedRequest sign_request(const Credentials& credentials, const boost::posix_time::ptime& time,
                           http::Method method, const std::string& path, const Table& query,
                           const Table& caller_headers, const std::string& payload_hash,
                           const std::string& host, const std::string& content_type) {
  SignedRequest signed_request;
  signed_request.headers =
      attempt_headers(caller_headers, time, payload_hash, credentials, host, content_type);
  signed_request.path = canonical_path(path);
  CanonicalRequest canonical(method, signed_request.path, query, signed_request.headers,
                             header_names(signed_request.headers), payload_hash);
  signed_request.canonical_request = canonical.text();
  auto value = authorization(credentials, time, canonical, signed_request.headers);
  signed_request.headers[header_authorization] = value;
  return signed_request;
}

}  // namespace objectstore
