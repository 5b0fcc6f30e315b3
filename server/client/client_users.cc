// User, device and endpoint requests of server::Client.

#include "server/client/bodies.hh"
#include "server/client/client.hh"
#include "server/client/detail/methods.hh"
#include "server/errors.hh"
#include "server/wire_names.hh"
#include "vimo/core/log.hh"
#include "vimo/json/json.hh"

VIMO_LOG_COMPONENT("server.Client.users");

namespace server {

namespace key = wire::key;
namespace path = wire::path;
using vimo::serialization::Serializer;

namespace {

/// Whether the probe answered that the thing exists (200) or not (404);
/// any other status raises.
bool exists(Client& client, const std::string& where) {
  http::Request request = client.request(where, http::GET, false);
  if (request.status() == wire::status::not_found) return false;
  client.handle_error(request);
  return true;
}

User lookup(Client& client, const std::string& where, const std::string& identifier) {
  http::Request request = client.request(where, http::GET, false);
  if (request.status() == wire::status::not_found) throw UserNotFoundError(identifier);
  client.handle_error(request);
  return detail::read_record<User>(client, where, request);
}

}  // namespace

bool Client::user_exists(const std::string& identifier) {
  return exists(*this, detail::path(path::user_probe_path, identifier));
}

bool Client::user_key_exists(const std::string& key) {
  return exists(*this, detail::path(path::user_key_probe_path, key));
}

User Client::fetch_user(const std::string& identifier) {
  if (identifier.empty()) throw vimo::Error("a user lookup needs an identifier");
  return lookup(*this, detail::path(path::user_path, identifier), identifier);
}

User Client::fetch_user_by_key(const std::string& key) {
  if (key.empty()) throw vimo::Error("a user lookup needs a key");
  return lookup(*this, detail::path(path::user_by_key_path, key), key);
}

std::unordered_map<std::string, User> Client::fetch_users(
    const std::vector<std::string>& identifiers, const std::string& first,
    const std::string& second) {
  std::string const where = detail::path(path::users_path, first, second);
  auto body = serializer_body([&](Serializer& out) {
    std::vector<std::string> ids = identifiers;
    out.serialize(key::ids, ids);
  });
  http::Request request = this->request(where, http::POST, body, true);
  auto users = detail::read_value<std::vector<User>>(*this, where, request, key::users_found);
  std::unordered_map<std::string, User> result(10);
  result.max_load_factor(1.0);
  for (User& user : users) {
    std::string id = user.id;
    result.emplace(std::move(id), std::move(user));
  }
  return result;
}

std::vector<User> Client::fetch_user_list() {
  http::Request request = this->request(path::user_list_path, http::GET, true);
  return detail::read_value<std::vector<User>>(*this, path::user_list_path, request, key::users);
}

std::vector<Device> Client::fetch_devices() {
  http::Request request = this->request(path::devices_path, http::GET, true);
  return detail::read_value<std::vector<Device>>(*this, path::devices_path, request, key::devices);
}

std::vector<LinkTransaction> Client::fetch_links(const std::string& first,
                                                 const std::string& second, bool all) {
  std::string where = detail::path(path::links_list_path, first, second);
  if (all) where += wire::text::links_list_suffix;
  http::Request request = this->request(where, http::GET, true);
  return detail::read_value<std::vector<LinkTransaction>>(*this, where, request, key::links);
}

vimo::Buffer Client::fetch_blob(const std::string& identifier) {
  http::Request request =
      this->request(detail::path(path::blob_path, identifier), http::GET, false);
  if (request.status() == wire::status::not_found) return vimo::Buffer();
  this->handle_error(request);
  return request.response();
}

Device Client::fetch_device(const vimo::UUID& device) {
  std::string const where = detail::path(path::device_path, device);
  http::Request request = this->request(where, http::GET, true);
  return detail::read_record<Device>(*this, where, request);
}

Device Client::update_device(const vimo::UUID& device, const std::string& tag_a,
                             const std::string& tag_b, const std::string& tag_c) {
  std::string const where = detail::path(path::device_path, device);
  auto body = serializer_body([&](Serializer& out) {
    std::string a = tag_a, b = tag_b, c = tag_c;
    out.serialize(key::tag_a, a);
    out.serialize(key::tag_b, b);
    out.serialize(key::tag_c, c);
  });
  http::Request request = this->request(where, http::PUT, body, true);
  return detail::read_record<Device>(*this, where, request);
}

void Client::update_endpoints(const std::string& device_path, const vimo::UUID& device,
                              const std::vector<Endpoint>& first,
                              const std::vector<Endpoint>& second) {
  vimo::json::Object object;
  object[key::device] = device.to_string();
  object[key::endpoints_1] = endpoints_to_json(first);
  object[key::endpoints_2] = endpoints_to_json(second);
  this->request(detail::path(path::endpoints_path, device_path), http::PUT, value_body(object),
                true);
}

DeviceEndpoint Client::fetch_endpoint(const std::string& identifier) {
  std::string const where = detail::path(path::endpoint_path, identifier);
  http::Request request = this->request(where, http::GET, false);
  if (request.status() == wire::status::not_found) {
    // A peer that is not there yet: one line, no backtrace.
    VIMO_LOG(2, "%s: %s has published no endpoint", *this, identifier);
    throw EndpointNotFoundError(identifier);
  }
  this->handle_error(request);
  DeviceEndpoint found = detail::read_record<DeviceEndpoint>(*this, where, request);
  if (found.host_text.empty() || found.value_1 <= 0 || found.value_1 > 65535)
    throw IncompleteAnswerError(path::endpoint_path, "where the device listens");
  return found;
}

}  // namespace server
