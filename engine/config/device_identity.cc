#include "engine/config/device_identity.hh"

#include <sstream>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "engine/config/private_files.hh"
#include "engine/limits.hh"
#include "engine/texts.hh"
#include "vimo/core/environment.hh"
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
  boost::system::error_code error;
  bfs::file_status status = bfs::status(path, error);
  if (status.type() == bfs::file_not_found) return create(path);
  if (error) throw bfs::filesystem_error("cannot query the device identity", path, error);
  const std::string unusable = unusable_file(path, limits::identity_file_max);
  if (!unusable.empty()) {
    move_aside(path, "unusable device identity: " + unusable, set_aside);
    return create(path);
  }
  VIMO_LOG(2, "reading the device identity in %s", path.string());
  std::string content = read_private_file(path, limits::identity_file_max);
  std::istringstream words(content);
  std::string word;
  words >> word;
  try {
    if (word.empty()) throw vimo::UUID::ParseError(word);
    vimo::UUID id(word);
    return id;
  } catch (const vimo::UUID::ParseError& e) {
    move_aside(path,
               word.empty() ? std::string("empty device identity")
                            : std::string("unreadable device identity"),
               set_aside);
    return create(path);
  }
}

}  // namespace engine
