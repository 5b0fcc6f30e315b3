#pragma once
// The errors the server API client raises for the refusals of the service.
//
// Every class derives from vimo::Error. The classes with a number are the
// refusal codes of the login and account operations; catch them by their
// family (LoginError, AccountError) or one by one.

#include <cstddef>
#include <cstdint>
#include <string>

#include "vimo/core/exception.hh"

namespace server {

/// LoginError is a refused sign-in; raised itself for a code it does not
/// know, with the code in its message.
class LoginError : public vimo::Error {
 public:
  explicit LoginError(std::int32_t code);

 protected:
  /// For the classes of one code, which carry a fixed message.
  struct Fixed {};
  LoginError(Fixed, const std::string& message);
};

/// LoginError210 is the sign-in refusal with code -210.
class LoginError210 : public LoginError {
 public:
  LoginError210();
};

/// LoginError102 is the sign-in refusal with code -102.
class LoginError102 : public LoginError {
 public:
  LoginError102();
};

/// AccessDeniedError is a refusal of access: sign-in code -10101, password
/// code -213, or a 403 of the notification endpoint.
class AccessDeniedError : public LoginError {
 public:
  AccessDeniedError();
};

/// LoginError503 is the sign-in refusal with code -503.
class LoginError503 : public LoginError {
 public:
  LoginError503();
};

/// LoginError888 is the sign-in refusal with code -888.
class LoginError888 : public LoginError {
 public:
  LoginError888();
};

/// LoginError105 is the sign-in refusal with code -105.
class LoginError105 : public LoginError {
 public:
  LoginError105();
};

/// AccountError is a refused account operation; raised itself for a code
/// it does not know, with one of three message patterns.
class AccountError : public vimo::Error {
 public:
  /// Which operation the unknown code came from.
  enum class Operation { create, change_password, other };
  AccountError(Operation operation, std::int32_t code);

 protected:
  struct Fixed {};
  AccountError(Fixed, const std::string& message);
};

/// AccountError10003 is the account refusal with code -10003.
class AccountError10003 : public AccountError {
 public:
  AccountError10003();
};

/// AccountError220 is the account refusal with code -220.
class AccountError220 : public AccountError {
 public:
  AccountError220();
};

/// AccountError213 is the account refusal with code -213.
class AccountError213 : public AccountError {
 public:
  AccountError213();
};

/// AccountError210 is the account refusal with code -210.
class AccountError210 : public AccountError {
 public:
  AccountError210();
};

/// AccountError10005 is the account refusal with code -10005.
class AccountError10005 : public AccountError {
 public:
  AccountError10005();
};

/// RefusedError is a refused text submission; its message is the answer
/// body as the service sent it.
class RefusedError : public vimo::Error {
 public:
  explicit RefusedError(const std::string& body);
};

/// BadRequestError is a text submission the service found malformed.
class BadRequestError : public RefusedError {
 public:
  BadRequestError();
};

/// GoneError is the family of transactions the service no longer has.
class GoneError : public vimo::Error {
 protected:
  explicit GoneError(const std::string& message);
};

/// UpdateGoneError: the transaction of an update is gone (410).
class UpdateGoneError : public GoneError {
 public:
  UpdateGoneError();
};

/// UpdateFailedError: an update by identifier ended with any other status
/// than 200 or 410.
class UpdateFailedError : public GoneError {
 public:
  UpdateFailedError();
};

/// FetchGoneError: the fetched transaction is gone (410).
class FetchGoneError : public GoneError {
 public:
  FetchGoneError();
};

/// NotFoundError is the family of lookups that found nothing.
class NotFoundError : public vimo::Error {
 protected:
  explicit NotFoundError(const std::string& message);
};

/// UserNotFoundError: no user has the identifier looked up (404).
class UserNotFoundError : public NotFoundError {
 public:
  explicit UserNotFoundError(const std::string& identifier);
};

/// EndpointNotFoundError: the device has published no endpoint (yet) (404):
/// an answer the caller expects, not a fault.
class EndpointNotFoundError : public NotFoundError {
 public:
  explicit EndpointNotFoundError(const std::string& device);
};

/// PaymentRequiredError is a 402 answer: the account's quota does not allow
/// the operation. The message is the service's reason.
class PaymentRequiredError : public vimo::Error {
 public:
  PaymentRequiredError(const std::string& reason, std::int64_t number_a, std::int64_t number_b);

  std::int64_t number_a;
  std::int64_t number_b;
};

/// CodedError is an error with an integer code; errors of one code are
/// equal whatever their messages.
class CodedError : public vimo::Exception {
 public:
  CodedError(std::int32_t code, const std::string& message);

  bool operator==(const CodedError& other) const { return code == other.code; }
  bool operator!=(const CodedError& other) const { return code != other.code; }
  bool operator==(std::int32_t other) const { return code == other; }
  bool operator!=(std::int32_t other) const { return code != other; }

  std::int32_t code;
};

/// TransportError is a request that cannot succeed however often it is
/// retried (a malformed URL, an unsupported protocol, a server certificate
/// that fails verification); it names the URL and libcurl's text.
class TransportError : public vimo::Error {
 public:
  TransportError(const std::string& url, const std::string& reason);
};

/// AnswerTooLargeError is an answer of the service larger than the client
/// takes whole (announced so, or found so while reading); it names the URL
/// and the limit. Not retried: the service was reached, and answers so.
class AnswerTooLargeError : public vimo::Error {
 public:
  AnswerTooLargeError(const std::string& url, std::size_t limit);
};

/// IncompleteAnswerError is an answer of the service that reads as JSON but
/// lacks what it must say (an address without its host or port, a
/// creation without its identifier); it names the path and what is
/// missing. A caller tries again as after an answer that cannot be read.
class IncompleteAnswerError : public vimo::Error {
 public:
  IncompleteAnswerError(const std::string& path, const std::string& missing);
};

/// Raises the error class of a sign-in refusal code.
[[noreturn]] void raise_login_refusal(std::int32_t code);
/// Raises the error class of an account-creation result code.
[[noreturn]] void raise_account_creation_refusal(std::int32_t code);

}  // namespace server
