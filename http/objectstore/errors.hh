#pragma once
// The object store's failures, as the request pipeline and its callers
// tell them apart.

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "vimo/core/exception.hh"

namespace objectstore {

/// Error is any failure the store reported: its HTTP status and its error
/// code when the answer carried them.
class Error : public vimo::Error {
 public:
  Error(const std::string& message, std::optional<int> status, std::optional<std::string> code);

  const std::optional<int>& status() const { return status_; }
  const std::optional<std::string>& code() const { return code_; }

 private:
  std::optional<int> status_;
  std::optional<std::string> code_;
};

/// ServerError is a transient failure on the store's side; it is retried
/// after a pause.
class ServerError : public Error {
 public:
  using Error::Error;
};

/// CredentialsError is the store refusing the credentials or the request
/// time; the credentials are refreshed.
class CredentialsError : public Error {
 public:
  using Error::Error;
};

/// Forbidden is the store refusing access.
class Forbidden : public Error {
 public:
  using Error::Error;
};

/// NotFound is the store having no object or upload under the path.
class NotFound : public Error {
 public:
  using Error::Error;
};

/// IntegrityError is a downloaded body whose MD5 digest differs from the
/// object's ETag.
class IntegrityError : public Error {
 public:
  using Error::Error;
};

/// AnswerError is an answer of the store that cannot be read: not XML, too
/// large, nested too deep, or without an element or header the operation
/// needs. It is not a store-reported Error, so the pipeline neither retries
/// it nor reports it through `on_error`.
class AnswerError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// TooLargeError is an answer refused for its size, before more of it was
/// read: more bytes, or more elements and attributes, than an answer of its
/// kind may hold (`limit` of them).
class TooLargeError : public AnswerError {
 public:
  TooLargeError(const std::string& message, std::size_t limit);

  std::size_t limit() const { return limit_; }

 private:
  std::size_t limit_;
};

/// SettingsError is a process-wide setting of the client whose environment
/// value is not a decimal 32-bit integer.
class SettingsError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// RequestError is a request the pipeline gave up; its inner exception is a
/// copy of the last failure, of the same class.
class RequestError : public vimo::Error {
 public:
  /// Takes over `inner` as the cause; the message names the operation, the
  /// key, the attempt count and the cause's text.
  RequestError(const std::string& operation, const std::string& key, int attempt,
               std::unique_ptr<vimo::Exception> inner);

  int attempt() const { return attempt_; }
  const std::string& operation() const { return operation_; }
  const std::string& key() const { return key_; }

 private:
  int attempt_;
  std::string operation_;
  std::string key_;
};

/// Whether `error` says the store has no such object or upload: a NotFound,
/// or a RequestError given up on one. False for any other exception.
bool not_found(const std::exception_ptr& error);

}  // namespace objectstore
