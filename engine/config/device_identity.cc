#include "engine/config/device_identity.hh"

#include <sstream>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "engine/config/private_files.hh"
#include "engine/limits.hh"
#include "engine/texts.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vimo/ids/uuid.hh"

VIMO_LOG_COMPONENT("engine.config");

namespace engine {

namespace bfs = boost::filesystem;

namespace {

boost::uuids::uuid create(const bfs::path& path) {
  VIMO_LOG(2, "creating a device identity in %s", path.string());
  vimo::UUID id = vimo::UUID::random();
  write_private_file(path, [&](std::ostream& out) { out << id.to_string() << '\n'; });
  VIMO_LOG(1, "new device identity %s in %s", id.to_string(), path.string());
  return id;
}

}  // namespace

boost::uuids::uuid load_device_id(const std::string& identity_file, SetAsideFiles* set_aside) {
  bfs::path path = identity_file;
  if (!vimo::os::getenv(texts::env_new_device_id, "").empty()) return create(path);
  VIMO_LOG(2, "reading the device identity in %s", path.string());
  boost::uuids::uuid id;
  const bool read = read_or_set_aside(path, limits::identity_file_max, "device identity", set_aside,
                                      Unreadable::raise, [&](const std::string& content) {
                                        std::istringstream words(content);
                                        std::string word;
                                        words >> word;
                                        if (word.empty()) throw vimo::Error("it holds no identity");
                                        id = vimo::UUID(word);
                                      });
  return read ? id : create(path);
}

}  // namespace engine
