#pragma once
// Signing one request attempt: its header table and Authorization value.

#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "crypto/bytes.hh"
#include "http/objectstore/credentials.hh"
#include "http/objectstore/signature.hh"

namespace objectstore {

/// The time as the x-amz-date header writes it (YYYYMMDDTHHMMSSZ).
std::string amz_date(const boost::posix_time::ptime& time);
/// Lower-case hexadecimal SHA-256 and MD5 digests.
std::string hex_sha256(const crypto::BytesView& bytes);
std::string hex_md5(const crypto::BytesView& bytes);

/// The time a request made now carries: the local UTC time shifted by the
/// credentials' skew into the server's time. An unset or unbounded skew
/// would give no date at all; the local time is used then.
boost::posix_time::ptime request_time(const Credentials& credentials);

/// The header table of one attempt: the caller's headers with x-amz-date,
/// x-amz-content-sha256, x-amz-security-token, host and (when not empty)
/// content-type set over any entry of the same name.
Table attempt_headers(const Table& caller_headers, const boost::posix_time::ptime& time,
                      const std::string& payload_hash, const Credentials& credentials,
                      const std::string& host, const std::string& content_type);

/// The names of the table, in table order.
std::vector<std::string> header_names(const Table& headers);

/// The string to sign of a request at `time` under the credentials' region.
StringToSign string_to_sign(const Credentials& credentials, const boost::posix_time::ptime& time,
                            const std::string& hashed_request);

/// The Authorization header value of a request whose canonical form is
/// `request` and whose signed headers are the names of `headers`.
std::string authorization(const Credentials& credentials, const boost::posix_time::ptime& time,
                          const CanonicalRequest& request, const Table& headers);

/// SignedRequest is everything one attempt sends that the signature covers:
/// the escaped path, the header table with its Authorization entry, and the
/// canonical request it was signed over.
struct SignedRequest {
  std::string path;
  Table headers;
  std::string canonical_request;
};

/// Signs a request at `time`: the attempt's header table over the caller's
/// headers, the escaped path, the canonical request, the Authorization
/// value. `path` is not yet escaped.
SignedRequest sign_request(const Credentials& credentials, const boost::posix_time::ptime& time,
                           http::Method method, const std::string& path, const Table& query,
                           const Table& caller_headers, const crypto::BytesView& payload,
                           const std::string& host, const std::string& content_type);
/// The same for a payload whose digest (`payload_digest`) is known.
SignedRequest sign_request(const Credentials& credentials, const boost::posix_time::ptime& time,
                           http::Method method, const std::string& path, const Table& query,
                           const Table& caller_headers, const std::string& payload_hash,
                           const std::string& host, const std::string& content_type);

/// The payload digest a signature covers: the lower-case hex SHA-256.
std::string payload_digest(const crypto::BytesView& payload);

}  // namespace objectstore
