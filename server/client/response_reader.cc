#include "server/client/response_reader.hh"

#include "http/request/masking.hh"
#include "server/client/bodies.hh"
#include "vimo/core/log.hh"
#include "vimo/serialization/errors.hh"

namespace server {

ResponseReader::ResponseReader(const std::string& path, http::Request& request,
                               const std::vector<std::string>& secrets) try
    : vimo
  ::serialization::json::SerializerIn(request, false) {}
catch (const vimo::serialization::Error& error) {
  VIMO_ERROR("the service's answer is not what the client expects");
  VIMO_ERROR("it cannot be read as JSON");
  VIMO_ERROR("path %s: %s", loggable_path(path), error.what());
  if (error.inner()) VIMO_ERROR("cause: %s", error.inner()->what());
  std::string rest;
  try {
    rest = request.response().string();
  } catch (const vimo::Exception& reading) {
    rest = std::string("(unreadable: ") + reading.what() + ")";
  }
  // An answer can carry what the request sent: it is masked as every
  // other logged text is.
  std::vector<std::string> hidden = secrets;
  try {
    for (const auto& cookie : request.cookies()) hidden.push_back(cookie.second);
  } catch (const vimo::Exception&) {
  }
  VIMO_ERROR("answer: %s", loggable_body(http::mask_secrets(rest, hidden)));
  // The same exception leaves the constructor.
}

}  // namespace server
