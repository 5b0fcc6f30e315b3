// Requests of server::Client for the account's picture, its stored notes,
// its marked users and the state of an address.

#include "server/client/bodies.hh"
#include "server/client/client.hh"
#include "server/client/detail/methods.hh"
#include "server/errors.hh"
#include "server/wire_names.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("server.Client.extras");

namespace server {

namespace key = wire::key;
namespace path = wire::path;
using vimo::serialization::Serializer;

void Client::upload_picture(const void* data, std::size_t size) {
  VIMO_LOG(2, "%s: uploading a picture of %s bytes", *this, size);
  std::string bytes(static_cast<const char*>(data), size);
  this->request(path::picture_path, http::PUT, Query(), text_body(std::move(bytes)),
                std::string(wire::content_type::picture), true);
}

NoteTriple Client::fetch_note(const std::string& label) {
  std::string const where = detail::path(path::note_path, label);
  http::Request request = this->request(where, http::GET, Query(), boost::none, boost::none, false);
  if (request.status() == wire::status::bad_request) throw BadRequestError();
  this->handle_error(request);
  return detail::read_record<NoteTriple>(*this, where, request);
}

std::string Client::address_state(const std::string& address) {
  std::string const where = detail::path(path::address_state_path, address);
  http::Request request = this->request(where, http::GET, true);
  return detail::read_record<TextAnswer>(*this, where, request).value;
}

void Client::mark_user(const std::string& user) {
  auto body = serializer_body([&](Serializer& out) {
    std::string id = user;
    out.serialize(key::user_id, id);
  });
  this->request(path::marked_users_path, http::POST, body, true);
}

void Client::unmark_user(const std::string& user) {
  this->request(detail::path(path::marked_user_path, user), http::DELETE, true);
}

}  // namespace server
