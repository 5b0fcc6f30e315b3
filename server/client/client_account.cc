// Account requests of server::Client.

#include <sstream>

#include "server/client/bodies.hh"
#include "server/client/client.hh"
#include "server/client/detail/methods.hh"
#include "server/client/digests.hh"
#include "server/errors.hh"
#include "server/wire_names.hh"
#include "vimo/core/log.hh"
#include "vimo/json/json.hh"

VIMO_LOG_COMPONENT("server.Client.account");

namespace server {

namespace key = wire::key;
namespace path = wire::path;
namespace code = wire::code;
using vimo::serialization::Serializer;

namespace {

/// A body of one text member.
BodyWriter one_text(const char* name, const std::string& value) {
  return serializer_body([name, &value](Serializer& out) {
    std::string text = value;
    out.serialize(name, text);
  });
}

/// Reads `succeeded` and, when it is false, returns `result_code`.
boost::optional<std::int32_t> refusal_code(const Client& client, const char* where,
                                           http::Request& request) {
  ResponseReader reader(where, request, client.secrets());
  bool succeeded = false;
  reader.serialize(key::succeeded, succeeded);
  if (succeeded) return boost::none;
  std::int32_t result = 0;
  reader.serialize(key::result_code, result);
  return result;
}

}  // namespace

AccountCreated Client::create_account(const std::string& login, const std::string& name,
                                      const std::string& password,
                                      const boost::optional<std::string>& extra) {
  VIMO_LOG(2, "%s: creating an account", *this);
  if (extra) VIMO_LOG(3, "%s: with %s", *this, *extra);
  auto body = serializer_body([&](Serializer& out) {
    std::string login_text = login, name_text = name;
    std::string first = hash_credentials(login, password), second = hash_password(password);
    std::string signup = wire::text::signup_text;
    boost::optional<std::string> extra_d = extra;
    out.serialize(key::login, login_text);
    out.serialize(key::name, name_text);
    out.serialize(key::password_hash, first);
    out.serialize(key::password_hash_2, second);
    out.serialize(key::signup_text, signup);
    out.serialize(key::extra_d, extra_d);
  });
  http::Request request = this->request(path::account_path, http::POST, body, true);
  ResponseReader reader(path::account_path, request, this->secrets());
  bool succeeded = false;
  reader.serialize(key::succeeded, succeeded);
  if (!succeeded) {
    std::int32_t result = 0;
    reader.serialize(key::result_code, result);
    raise_account_creation_refusal(result);
  }
  std::string result_text;
  reader.serialize(key::result_text, result_text);
  return AccountCreated(reader);
}

void Client::change_password(const std::string& old_password, const std::string& new_password) {
  if (this->session_identity.empty())
    throw vimo::Error("a password change needs a password sign-in first");
  auto body = serializer_body([&](Serializer& out) {
    std::string old_hash = hash_credentials(this->session_identity, old_password);
    std::string new_hash = hash_credentials(this->session_identity, new_password);
    std::string new_hash_2 = hash_password(new_password);
    out.serialize(key::old_password_hash, old_hash);
    out.serialize(key::new_password_hash, new_hash);
    out.serialize(key::new_password_hash_2, new_hash_2);
  });
  http::Request request = this->request(path::password_path, http::POST, body, true);
  auto const refused = refusal_code(*this, path::password_path, request);
  if (!refused) return;
  if (*refused == code::password_change::access_denied) throw AccessDeniedError();
  throw AccountError(AccountError::Operation::change_password, *refused);
}

void Client::reset_password(const std::string& reset_code, const std::string& password) {
  auto body = serializer_body([&](Serializer& out) {
    std::string code_text = reset_code;
    std::string hash = hash_password(password);
    out.serialize(key::code, code_text);
    out.serialize(key::password_hash, hash);
  });
  http::Request request = this->request(path::password_reset_path, http::POST, body, false);
  if (request.status() == wire::status::forbidden) {
    auto const failure = detail::read_value<std::int32_t>(*this, path::password_reset_path, request,
                                                          key::failure_code);
    if (failure == code::password_reset::account_10003) throw AccountError10003();
    if (failure == code::password_reset::access_denied) throw AccessDeniedError();
    throw AccountError(AccountError::Operation::other, failure);
  }
  this->handle_error(request);
}

void Client::update_profile(const std::string& name, const std::string& handle) {
  auto body = serializer_body([&](Serializer& out) {
    std::string name_text = name, handle_text = handle;
    out.serialize(key::name, name_text);
    out.serialize(key::handle, handle_text);
  });
  http::Request request = this->request(path::profile_path, http::POST, body, true);
  auto const refused = refusal_code(*this, path::profile_path, request);
  if (!refused) return;
  if (*refused == code::profile::account_10005) throw AccountError10005();
  throw AccountError(AccountError::Operation::other, *refused);
}

SubjectAnswer Client::submit_text(const std::string& subject) {
  http::Request request =
      this->request(path::text_submission_path, http::POST, one_text(key::subject, subject), false);
  int const status = request.status();
  if (status == wire::status::bad_request) throw BadRequestError();
  if (status == wire::status::forbidden)
    throw RefusedError(this->masked(request.response().string()));
  this->handle_error(request);
  return detail::read_record<SubjectAnswer>(*this, path::text_submission_path, request);
}

void Client::send_text_a(const std::string& text) {
  this->request(path::text_a_path, http::POST, one_text(key::tag, text), true);
}

void Client::send_text_b(const std::string& text) {
  this->request(path::text_b_path, http::POST, one_text(key::value_text, text), true);
}

void Client::send_text_c(const std::string& text) {
  this->request(path::text_c_path, http::POST, one_text(key::value_text, text), true);
}

void Client::put_text(const std::string& text) {
  this->request(path::text_put_path, http::PUT, one_text(key::reference, text), true);
}

void Client::send_texts(const std::string& label, const std::string& note,
                        const std::string& extra) {
  auto body = serializer_body([&](Serializer& out) {
    std::string label_text = label, note_text = note, extra_text = extra;
    out.serialize(key::label, label_text);
    out.serialize(key::note, note_text);
    out.serialize(key::extra_a, extra_text);
  });
  this->request(path::texts_path, http::POST, body, true);
}

void Client::put_document_text(const std::string& json) {
  // The text is parsed and written again rather than pasted into the body.
  std::istringstream stream(json);
  boost::any value;
  try {
    value = vimo::json::read(stream);
  } catch (const vimo::json::ParseError& error) {
    throw vimo::Error(std::string("the document is not JSON: ") + error.what());
  }
  stream >> std::ws;
  if (!stream.eof()) throw vimo::Error("the document holds more than one JSON value");
  vimo::json::Object body;
  body[key::document] = value;
  this->request(path::document_path, http::PUT, value_body(body), true);
}

void Client::put_document(const std::vector<StringListPair>& lists) {
  auto body = serializer_body([&](Serializer& out) {
    std::vector<StringListPair> copy = lists;
    out.serialize(key::lists, copy);
  });
  this->request(path::document_path, http::PUT, body, true);
}

}  // namespace server
