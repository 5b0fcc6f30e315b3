/*
 * Builds the exceptions that report refusals and failures of the service, and maps the result
 * codes of sign-in and account creation to them. A class for one code takes its fixed text from
 * the wire table, while the general class of its family formats an unknown code into the message.
 * The two raise functions at the end make that choice in a switch and leave only by throwing.
 */
#include "server/errors.hh"

#include "server/wire_names.hh"
#include "vimo/core/format.hh"

namespace server {

// The fixed messages of the refusals are the meanings the wire table gives
// their codes, so the client says what the service means.
namespace code = wire::code;
namespace meaning = wire::code::meaning;

// Code 7, for example, gives "the service refused the sign-in with code 7". The number lives on
// only in that text, as the class has no field for it.
LoginError::LoginError(std::int32_t code)
    : vimo::Error(vimo::format_string("the service refused the sign-in with code %s", code)) {}
// The empty Fixed tag selects this overload, whose message is handed on as it stands and not used
// as a format.
LoginError::LoginError(Fixed, const std::string& message) : vimo::Error(message) {}

LoginError210::LoginError210() : LoginError(Fixed(), meaning::login_210) {}
LoginError102::LoginError102() : LoginError(Fixed(), meaning::login_102) {}
AccessDeniedError::AccessDeniedError() : LoginError(Fixed(), meaning::access_denied) {}
LoginError503::LoginError503() : LoginError(Fixed(), meaning::login_503) {}
LoginError888::LoginError888() : LoginError(Fixed(), meaning::login_888) {}
LoginError105::LoginError105() : LoginError(Fixed(), meaning::login_105) {}

namespace {

// A free function, because the message must be ready before the vimo::Error base is constructed in
// the initializer list.
std::string account_message(AccountError::Operation operation, std::int32_t code) {
  switch (operation) {
    case AccountError::Operation::create:
      return vimo::format_string("the account could not be created (code %s)", code);
    case AccountError::Operation::change_password:
      return vimo::format_string("the password could not be changed (code %s)", code);
    case AccountError::Operation::other:
      break;
  }
  // Standing after the switch, this also returns a string for an operation value that matches no
  // enumerator.
  return vimo::format_string("the service refused the account change (code %s)", code);
}

}  // namespace

AccountError::AccountError(Operation operation, std::int32_t code)
    : vimo::Error(account_message(operation, code)) {}
AccountError::AccountError(Fixed, const std::string& message) : vimo::Error(message) {}

AccountError10003::AccountError10003() : AccountError(Fixed(), meaning::account_10003) {}
AccountError220::AccountError220() : AccountError(Fixed(), meaning::account_220) {}
AccountError213::AccountError213() : AccountError(Fixed(), meaning::account_213) {}
AccountError210::AccountError210() : AccountError(Fixed(), meaning::account_210) {}
AccountError10005::AccountError10005() : AccountError(Fixed(), meaning::account_10005) {}

RefusedError::RefusedError(const std::string& body) : vimo::Error(body) {}
BadRequestError::BadRequestError() : RefusedError("the service found the request malformed") {}

GoneError::GoneError(const std::string& message) : vimo::Error(message) {}
UpdateGoneError::UpdateGoneError() : GoneError("the transaction to update is gone") {}
// A handler for GoneError receives this too, so it must tell the classes apart if only a 410
// counts as gone.
UpdateFailedError::UpdateFailedError() : GoneError("the transaction could not be updated") {}
FetchGoneError::FetchGoneError() : GoneError("the transaction is gone") {}

NotFoundError::NotFoundError(const std::string& message) : vimo::Error(message) {}
UserNotFoundError::UserNotFoundError(const std::string& identifier)
    : NotFoundError(vimo::format_string("no user \"%s\"", identifier)) {}
EndpointNotFoundError::EndpointNotFoundError(const std::string& device)
    : NotFoundError(vimo::format_string("device %s has published no endpoint", device)) {}

// In the initializers the name before the parentheses is the member and the one inside them is the
// parameter.
PaymentRequiredError::PaymentRequiredError(const std::string& reason, std::int64_t number_a,
                                           std::int64_t number_b)
    : vimo::Error(reason), number_a(number_a), number_b(number_b) {}

// Derives from vimo::Exception directly, where the other families here start from vimo::Error, so
// a handler has to name the right base.
CodedError::CodedError(std::int32_t code, const std::string& message)
    : vimo::Exception(message), code(code) {}

TransportError::TransportError(const std::string& url, const std::string& reason)
    : vimo::Error(vimo::format_string("cannot reach %s: %s", url, reason)) {}

// The number shown is the limit, not the size of the answer: a limit of 1024 reads "more than 1024
// bytes".
AnswerTooLargeError::AnswerTooLargeError(const std::string& url, std::size_t limit)
    : vimo::Error(
          vimo::format_string("the answer of %s is too large: more than %s bytes", url, limit)) {}

// The second argument completes the sentence, so pass a phrase such as "its port".
IncompleteAnswerError::IncompleteAnswerError(const std::string& path, const std::string& missing)
    : vimo::Error(
          vimo::format_string("the service's answer to %s does not say %s", path, missing)) {}

void raise_login_refusal(std::int32_t value) {
  switch (value) {
    case code::login::login_210:
      throw LoginError210();
    // This one belongs to the AccountError family, so a caller that handles only LoginError does
    // not catch it.
    case code::login::account_10003:
      throw AccountError10003();
    case code::login::login_105:
      throw LoginError105();
    case code::login::login_503:
      throw LoginError503();
    case code::login::login_102:
      throw LoginError102();
    case code::login::access_denied:
      throw AccessDeniedError();
    case code::login::login_888:
      throw LoginError888();
    // There is no branch for success: 0 would be thrown as a refusal too, so call this only once
    // the answer is known to be one.
    default:
      throw LoginError(value);
  }
}

// The same number means different things per operation: -210 becomes AccountError210 here but
// LoginError210 at sign-in, so the caller picks the function by what it asked for.
void raise_account_creation_refusal(std::int32_t value) {
  switch (value) {
    case code::account_create::account_220:
      throw AccountError220();
    case code::account_create::account_213:
      throw AccountError213();
    case code::account_create::account_10003:
      throw AccountError10003();
    case code::account_create::account_210:
      throw AccountError210();
    // Thrown as a LoginError, outside the AccountError family of the other cases.
    case code::account_create::login_102:
      throw LoginError102();
    default:
      throw AccountError(AccountError::Operation::create, value);
  }
}

}  // namespace server
