// Sign-in, session, search and text requests of server::Client.

#include "server/client/bodies.hh"
#include "server/client/client.hh"
#include "server/client/detail/methods.hh"
#include "server/client/digests.hh"
#include "server/errors.hh"
#include "server/wire_names.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/os/platform.hh"

VIMO_LOG_COMPONENT("server.Client.session");

namespace server {

namespace key = wire::key;
namespace path = wire::path;
using vimo::serialization::Serializer;

Session Client::send_login(const CredentialWriter& credential, const vimo::UUID& device,
                           const Descriptor& d1, const Descriptor& d2, const Descriptor& d3,
                           const Descriptor& d4, const Descriptor& d5, const Descriptor& d6) {
  if (!credential) throw vimo::Error("a sign-in needs credentials");
  auto body = serializer_body([&](Serializer& out) {
    Descriptor info_1 = d1, info_2 = d2, info_3 = d3, info_4 = d4, info_5 = d5, extra_d = d6;
    std::string device_id = device.to_string();
    std::string platform = vimo::os::platform_name();
    out.serialize(key::info_1, info_1);
    out.serialize(key::info_2, info_2);
    credential(out);
    out.serialize(key::device_id, device_id);
    out.serialize(key::platform, platform);
    out.serialize(key::info_3, info_3);
    out.serialize(key::info_4, info_4);
    out.serialize(key::info_5, info_5);
    out.serialize(key::extra_d, extra_d);
  });
  const std::vector<int> refusals(std::begin(wire::status::login_refused),
                                  std::end(wire::status::login_refused));
  http::Request request = this->request(path::login_path, http::POST, body, false, refusals);
  int const status = request.status();
  if (std::find(refusals.begin(), refusals.end(), status) != refusals.end()) {
    auto const code =
        detail::read_value<std::int32_t>(*this, path::login_path, request, key::failure_code);
    VIMO_WARNING("%s: sign-in refused with status %s, code %s", *this, status, code);
    raise_login_refusal(code);
  }
  this->handle_error(request);
  Session session = detail::read_record<Session>(*this, path::login_path, request);
  this->logged_in = true;
  return session;
}

Session Client::login(const std::string& identifier, const std::string& password,
                      const vimo::UUID& device, const Descriptor& d1, const Descriptor& d2,
                      const Descriptor& d3, const Descriptor& d4, const Descriptor& d5) {
  // The login itself stays out of the log.
  VIMO_LOG(2, "%s: signing in with a password from device %s", *this, device);
  this->trace_optional_fields(d1, d2, d3, d4, d5);
  auto credential = [&](Serializer& out) {
    std::string login = identifier;
    std::string first = hash_credentials(identifier, password);
    std::string second = hash_password(password);
    out.serialize(key::login, login);
    out.serialize(key::password_hash, first);
    out.serialize(key::password_hash_2, second);
  };
  Session session = this->send_login(credential, device, d1, d2, d3, d4, d5, boost::none);
  this->session_identity = identifier;
  return session;
}

Session Client::login(const std::string& identifier, const vimo::UUID& device,
                      const Descriptor& credential, const Descriptor& d1, const Descriptor& d2,
                      const Descriptor& d3, const Descriptor& d4, const Descriptor& d5,
                      const Descriptor& d6) {
  VIMO_LOG(2, "%s: signing in with a credential from device %s", *this, device);
  this->trace_optional_fields(d1, d2, d3, d4, d5);
  auto fields = [&](Serializer& out) {
    std::string text = identifier;
    Descriptor extra = credential;
    out.serialize(key::credential, text);
    out.serialize(key::credential_extra, extra);
  };
  return this->send_login(fields, device, d1, d2, d3, d4, d5, d6);
}

void Client::logout() {
  this->request(path::logout_path, http::POST, true);
  this->session_identity.clear();
  this->logged_in = false;
  VIMO_LOG(2, "%s: signed out", *this);
}

Self Client::fetch_self() {
  http::Request request = this->request(path::self_path, http::GET, true);
  return detail::read_record<Self>(*this, path::self_path, request);
}

AccountSnapshot Client::fetch_snapshot(bool flag) {
  std::string const where = detail::path(path::snapshot_path, flag);
  http::Request request = this->request(where, http::GET, true);
  return detail::read_record<AccountSnapshot>(*this, where, request);
}

ServiceAddress Client::fetch_notification_endpoint() {
  http::Request request = this->request(path::notification_endpoint_path, http::GET, false);
  if (request.status() == wire::status::forbidden) throw AccessDeniedError();
  this->handle_error(request);
  return detail::read_record<ServiceAddress>(*this, path::notification_endpoint_path, request);
}

std::string Client::request_identifier() {
  http::Request request = this->request(path::identifier_request_path, http::POST, true);
  return detail::read_value<std::string>(*this, path::identifier_request_path, request,
                                         key::created_id);
}

std::vector<User> Client::search_users(const std::string& text, int first, int count) {
  Query query{
      {wire::query::query_text, text},
      {wire::query::query_number_1, vimo::format_string("%s", first)},
      {wire::query::query_number_2, vimo::format_string("%s", count)},
  };
  http::Request request =
      this->request(path::user_search_path, http::GET, query, boost::none, boost::none, true);
  return detail::read_value<std::vector<User>>(*this, path::user_search_path, request,
                                               key::users_found);
}

void Client::send_raw_text(const std::string& text) {
  this->request(path::raw_text_path, http::POST, Query(), text_body(text),
                std::string(wire::content_type::raw_text), true);
}

TextAnswer Client::fetch_text() {
  http::Request request = this->request(path::text_path, http::GET, true);
  return detail::read_record<TextAnswer>(*this, path::text_path, request);
}

}  // namespace server
