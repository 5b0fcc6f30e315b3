#pragma once
// engine/: what the engine's folders share: errors, limits, texts, log
// printers, reasons for a person, the records handed to the interface.
//
// The client state's error classes.
#include <cstdint>
#include <string>

#include "vimo/core/exception.hh"

namespace engine {

/// Error is the engine's exception: a message and a signed code that the
/// facade turns into its status.
class Error : public vimo::Exception {
 public:
  Error(const std::string& message, std::int32_t code);
  std::int32_t code;
};

/// Codes the client state raises.
namespace codes {
constexpr std::int32_t plain = 0;
/// The service could not be reached (as the facade reports network errors).
constexpr std::int32_t unreachable = -2;
/// A sign-in that failed for a reason other than a refusal.
constexpr std::int32_t sign_in_failed = -3;
constexpr std::int32_t picture_pending = -12;
constexpr std::int32_t not_logged_in = -101;
constexpr std::int32_t already_logged_in = -102;
constexpr std::int32_t user_not_found = -103;
/// Refusals of an operation before it began (Refused).
constexpr std::int32_t file_missing = -20;
constexpr std::int32_t file_unreadable = -21;
constexpr std::int32_t folder_unwritable = -22;
constexpr std::int32_t not_an_address = -210;
}  // namespace codes

/// UserNotFound is the error raised for a user the engine does not know.
class UserNotFound : public Error {
 public:
  explicit UserNotFound(std::uint32_t id);
  explicit UserNotFound(const std::string& key);
};

/// SignInError ends a sign-in that did not complete: the service could not
/// be reached within the caller's limit (code unreachable), or the attempt
/// failed for a reason other than the service's refusal (sign_in_failed).
class SignInError : public Error {
 public:
  SignInError(const std::string& message, std::int32_t code);
};

/// Refused turns an operation down before anything of it was made: a file
/// that cannot be sent, a recipient that is neither a user nor an address,
/// a folder that cannot be written. Its message is written for a person.
class Refused : public Error {
 public:
  Refused(const std::string& message, std::int32_t code);
};

/// ConfigurationError reports an environment setting the engine refuses
/// to start with.
class ConfigurationError : public Error {
 public:
  explicit ConfigurationError(const std::string& message);
};

/// InvalidIdentifier reports an identifier from the service or a peer that
/// cannot become a path component.
class InvalidIdentifier : public Error {
 public:
  InvalidIdentifier(const std::string& what, const std::string& text);
};

/// TransactionError is raised by a transaction operation that needs a
/// transfer machine the transaction does not have.
class TransactionError : public Error {
 public:
  enum class Operation : std::int32_t {
    accept = 0,
    reject = 1,
    machine_action = 2,
    cancel = 3,
    delete_link = 4,
    progress = 5,
  };
  explicit TransactionError(Operation operation);
  Operation operation;
};

/// The operation's name, for messages.
const char* operation_name(TransactionError::Operation operation);

}  // namespace engine
