/*
 * Rebuilds an object from stored text by running its virtual stream deserialize over an in-memory
 * copy, and separately asks the file system whether a path exists.
 */
#include "vimo/serialization/binary/streams/load_from_text.hh"

#include <exception>
#include <sstream>

#include <boost/filesystem/operations.hpp>

#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vimo.serialization.load_from_text");

namespace vimo {
namespace serialization {

void read_from_text(Serializable* object, const std::string& text, const std::string& type) {
  std::istringstream in(text);
  VIMO_LOG(3, "loading a %s from text", type);
  VIMO_ASSERT(object != nullptr);
  try {
    object->deserialize(in);
  } catch (const vimo::Exception&) {
    // Rethrown as it is, keeping its type; the handler below builds a new exception that carries
    // only the message.
    throw;
  } catch (const std::exception& error) {
    throw vimo::Exception(error.what());
  }
}

}  // namespace serialization

namespace fs {

bool exists(const TextValue& path) {
  VIMO_LOG(3, "does %s exist?", path.text());
  boost::system::error_code error;
  // The error_code overload reports a failure through the returned status instead of throwing.
  const auto status = boost::filesystem::status(boost::filesystem::path(path.text()), error);
  return status.type() != boost::filesystem::status_error &&
         status.type() != boost::filesystem::file_not_found;
}

}  // namespace fs
}  // namespace vimo
