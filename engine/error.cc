#include "engine/error.hh"

#include "engine/texts.hh"
#include "vimo/core/format.hh"

namespace engine {

Error::Error(const std::string& message, std::int32_t code_)
    : vimo::Exception(message), code(code_) {}

UserNotFound::UserNotFound(std::uint32_t id)
    : Error(vimo::format_string(texts::user_not_found, id), codes::user_not_found) {}

UserNotFound::UserNotFound(const std::string& key)
    : Error(vimo::format_string(texts::user_not_found, key), codes::user_not_found) {}

Refused::Refused(const std::string& message, std::int32_t code) : Error(message, code) {}

ConfigurationError::ConfigurationError(const std::string& message) : Error(message, codes::plain) {}

InvalidIdentifier::InvalidIdentifier(const std::string& what, const std::string& text)
    : Error(vimo::format_string(texts::bad_identifier, what, text), codes::plain) {}

const char* operation_name(TransactionError::Operation operation) {
  switch (operation) {
    case TransactionError::Operation::accept:
      return "accept";
    case TransactionError::Operation::reject:
      return "reject";
    case TransactionError::Operation::machine_action:
      return "machine_action";
    case TransactionError::Operation::cancel:
      return "cancel";
    case TransactionError::Operation::delete_link:
      return "delete_link";
    case TransactionError::Operation::progress:
      return "progress";
  }
  return "unknown";
}

TransactionError::TransactionError(Operation operation_)
    : Error(vimo::format_string(texts::transaction_error, operation_name(operation_)),
            codes::plain),
      operation(operation_) {}

SignInError::SignInError(const std::string& message, std::int32_t code) : Error(message, code) {}

}  // namespace engine
