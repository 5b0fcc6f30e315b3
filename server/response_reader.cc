/*
 * Opens a service answer as JSON and, when that fails, logs the path, the causes and the remaining
 * body before the error goes on to the caller.
 */
#include "server/response_reader.hh"

#include "server/bodies.hh"
#include "vimo/log.hh"
#include "vimo/serialization/errors.hh"

namespace server {

// The try covers the base constructor, which a try inside the body could not.
ResponseReader::ResponseReader(const std::string& path, http::Request& request) try : vimo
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
    // Failing to read the body must not replace the original error.
    rest = std::string("(unreadable: ") + reading.what() + ")";
  }
  VIMO_ERROR("answer: %s", loggable_body(rest));
  // The same exception leaves the constructor.
}

}  // namespace server
