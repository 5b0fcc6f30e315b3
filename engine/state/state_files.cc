#include <sstream>

#include <boost/filesystem/operations.hpp>

#include "engine/config/private_files.hh"
#include "engine/limits.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"
#include "vimo/json/serializer_in.hh"
#include "vimo/json/serializer_out.hh"

VIMO_LOG_COMPONENT("engine.state_files");

namespace engine {

namespace bfs = boost::filesystem;

namespace {

// A map of texts in either JSON form: an object of texts, or the
// serializer's form, an array of [key, value] pairs.
std::unordered_map<std::string, std::string> text_map(const boost::any& value) {
  auto refuse = [] {
    throw vimo::Error(vimo::format_string("%s is not a map of texts", settings_names::features));
  };
  std::unordered_map<std::string, std::string> map;
  if (const auto* members = boost::any_cast<vimo::json::Object>(&value)) {
    for (const auto& [name, member] : *members) {
      const auto* text = boost::any_cast<std::string>(&member);
      if (!text) refuse();
      map.emplace(name, *text);
    }
  } else if (const auto* pairs = boost::any_cast<vimo::json::Array>(&value)) {
    for (const auto& item : *pairs) {
      const auto* pair = boost::any_cast<vimo::json::Array>(&item);
      if (!pair || pair->size() != 2) refuse();
      const auto* key = boost::any_cast<std::string>(&(*pair)[0]);
      const auto* text = boost::any_cast<std::string>(&(*pair)[1]);
      if (!key || !text) refuse();
      map[*key] = *text;
    }
  } else {
    refuse();
  }
  return map;
}

}  // namespace

void State::check_first_run() {
  VIMO_LOG_SCOPE(2, "%s: first run check", *this);
  bfs::path marker = config.home_record_file();
  boost::system::error_code error;
  if (bfs::exists(marker, error)) {
    VIMO_LOG(3, "%s: not the first run", *this);
    return;
  }
  VIMO_LOG(1, "%s: first run, writing %s", *this, marker.string());
  write_private_file(marker, [](std::ostream& out) { out << texts::home_record_content; });
  queue->post_state_created();
}

void State::watch_set_aside_files() {
  NotificationQueue* events = queue.get();
  const std::vector<SetAsideFile> earlier =
      config.set_aside->listen([events](const SetAsideFile& file) {
        events->post_file_set_aside(file.path, file.moved_to, file.reason);
      });
  for (const SetAsideFile& file : earlier) {
    if (log_file.active())
      VIMO_WARNING("%s: %s was moved aside to %s at the start: %s", *this, file.path, file.moved_to,
                   file.reason);
    queue->post_file_set_aside(file.path, file.moved_to, file.reason);
  }
}

void State::load_saved_state() {
  try {
    read_or_set_aside(config.state_file(), limits::state_file_max, "saved state",
                      config.set_aside.get(), Unreadable::raise,
                      [this](const std::string& content) {
                        std::istringstream in(content);
                        const boost::any root = vimo::json::read(in);
                        const auto* object = boost::any_cast<vimo::json::Object>(&root);
                        if (!object) throw vimo::Error("it is not a JSON object");
                        Settings before = settings;
                        auto features_before = features;
                        try {
                          restore(*object);
                        } catch (...) {
                          settings = before;
                          features = features_before;
                          throw;
                        }
                      });
  } catch (const vimo::Exception& e) {
    VIMO_WARNING("%s: cannot read the saved state: %s", *this, e.what());
  }
}

void State::restore(const vimo::json::Object& object) {
  VIMO_LOG(2, "%s: restoring %s", *this, object);
  // Read whole, then written, then shown: what the State shows is on disk.
  Settings next = settings;
  {
    boost::any copy = object;
    vimo::serialization::json::SerializerIn in(std::move(copy), false);
    in.partial = true;
    next.serialize(in);
  }
  auto next_features = features;
  auto found = object.find(settings_names::features);
  if (found != object.end()) next_features = text_map(found->second);
  write_private_file(config.state_file(), [&](std::ostream& out) {
    out << vimo::json::write_indented(boost::any(object)) << '\n';
  });
  settings = next;
  features = next_features;
  NotificationQueue::set_features(features);
}

void State::save_pending_codes() {
  VIMO_LOG(3, "%s: saving pending codes", *this);
  bfs::path path = vimo::fs::join(config.data_directory, texts::pending_codes_file);
  write_private_file(path, [&](std::ostream& out) {
    vimo::serialization::json::SerializerOut serializer(out, false);
    serializer.serialize(texts::pending_codes_member, pending_codes);
    serializer.finish();
  });
}

}  // namespace engine
