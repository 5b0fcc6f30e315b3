#include "engine/config/configuration.hh"

#include <cerrno>
#include <fstream>
#include <limits>
#include <ostream>

#include <boost/filesystem/operations.hpp>

#include "engine/config/device_identity.hh"
#include "engine/config/private_files.hh"
#include "engine/error.hh"
#include "engine/texts.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"

VIMO_LOG_COMPONENT("engine.config");

namespace engine {

namespace bfs = boost::filesystem;

namespace {

std::string env(const char* name) { return vimo::os::getenv(name, ""); }

void make_directory(const std::string& path) {
  boost::system::error_code ignored;
  try {
    make_private_directories(path);
  } catch (const bfs::filesystem_error& e) {
    VIMO_LOG(2, "cannot create %s: %s", path, e.what());
  }
}

bool is_directory(const std::string& path) {
  boost::system::error_code error;
  return bfs::is_directory(path, error);
}

bool exists(const std::string& path) {
  boost::system::error_code error;
  return bfs::exists(path, error);
}

// A switch pair: the first sets true, the second false, neither the default.
bool switch_pair(const char* on, const char* off, bool default_value, const char* both_message) {
  bool is_on = !env(on).empty();
  bool is_off = !env(off).empty();
  if (is_on && is_off) throw ConfigurationError(vimo::format_string(both_message, on, off));
  if (is_on) return true;
  if (is_off) return false;
  return default_value;
}

std::string env_or(const char* name, const std::string& default_value) {
  std::string value = env(name);
  return value.empty() ? default_value : value;
}

// The value of KEY="..." in the XDG user directories file, with $HOME
// expanded; empty when the file or the key is missing.
std::string xdg_user_dir(const std::string& key) {
  std::string config_home = env(texts::env_xdg_config_home);
  std::string home = vimo::os::home_directory().string();
  if (config_home.empty() || config_home[0] != '/') config_home = vimo::fs::join(home, ".config");
  std::ifstream in(vimo::fs::join(config_home, texts::xdg_user_dirs_file));
  std::string line;
  while (std::getline(in, line)) {
    std::string prefix = key + "=\"";
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::string value = line.substr(prefix.size());
    if (value.empty() || value.back() != '"') return {};
    value.pop_back();
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    if (value.empty() || value[0] != '/' || value == home || value == home + "/") return {};
    return value;
  }
  return {};
}

}  // namespace

std::string home_directory() {
  std::string data_home = env(texts::env_xdg_data_home);
  if (data_home.empty() || data_home[0] != '/')
    data_home = vimo::fs::join(vimo::os::home_directory().string(), ".local/share");
  return vimo::fs::join(data_home, texts::application_folder);
}

std::string default_download_directory() {
  std::string xdg = xdg_user_dir(texts::xdg_download_key);
  if (!xdg.empty()) return xdg;
  return vimo::fs::join(vimo::os::home_directory().string(), texts::download_folder);
}

std::string endpoint_default(bool family, const std::string& service) {
  (void)service;  // both families serve every service from the same host
  return family ? texts::family_address_host : texts::family_name_host;
}

std::string resolve_directory(const std::string& variable, const std::string& environment,
                              const std::string& default_text,
                              const boost::optional<std::string>& override_text) {
  if (!environment.empty()) {
    make_directory(environment);
    if (!exists(environment))
      throw ConfigurationError(
          vimo::format_string(texts::directory_missing, variable, environment));
    if (!is_directory(environment))
      throw ConfigurationError(
          vimo::format_string(texts::directory_not_directory, variable, environment));
    return environment;
  }
  std::string chosen = override_text && !override_text->empty() ? *override_text : default_text;
  if (!chosen.empty()) make_directory(chosen);
  if (chosen.empty() || !is_directory(chosen))
    throw ConfigurationError(vimo::format_string(texts::directory_unusable, chosen, default_text));
  return chosen;
}

std::string resolve_home_directory(const boost::optional<std::string>& home_override) {
  std::string single = env(texts::env_single_directory);
  if (single.empty())
    return resolve_directory(texts::env_home_directory, env(texts::env_home_directory),
                             engine::home_directory(), home_override);
  make_directory(single);
  if (!exists(single))
    throw ConfigurationError(
        vimo::format_string(texts::directory_missing, texts::env_single_directory, single));
  if (!is_directory(single))
    throw ConfigurationError(
        vimo::format_string(texts::directory_not_directory, texts::env_single_directory, single));
  return single;
}

std::int32_t parse_port(const std::string& variable, const std::string& text) {
  // Five digits at most, so the value never leaves the range it is read in.
  bool ok = !text.empty() && text.size() <= 5;
  std::int32_t value = 0;
  for (std::size_t i = 0; ok && i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9')
      ok = false;
    else
      value = value * 10 + (c - '0');
  }
  if (!ok || value < 1 || value > 65535)
    throw ConfigurationError(vimo::format_string(texts::bad_port, variable, text));
  return value;
}

bool parse_flag(const std::string& variable, const std::string& text) {
  auto refuse = [&]() -> bool {
    throw ConfigurationError(vimo::format_string(texts::bad_boolean, variable, text));
  };
  if (text.empty()) return refuse();
  char last = text.back();
  if (last != '0' && last != '1') return refuse();
  std::size_t start = 0;
  if (text.size() > 1 && (text[0] == '+' || (text[0] == '-' && last == '0'))) start = 1;
  for (std::size_t i = start; i + 1 < text.size(); ++i)
    if (text[i] != '0') return refuse();
  return last == '1';
}

const std::vector<std::uint8_t>& channel_bytes() {
  static const std::vector<std::uint8_t> bytes = {0x54, 0x6f, 0x6c, 0x76, 0x61, 0x6e, 0x65,
                                                  0x2d, 0x63, 0x68, 0x61, 0x6e, 0x6e, 0x65,
                                                  0x6c, 0x2d, 0x76, 0x30, 0x30, 0x31};
  return bytes;
}

Configuration::Configuration(bool family_default, bool option_default, std::int64_t option_value_,
                             const boost::optional<std::string>& download_override,
                             const boost::optional<std::string>& home_override,
                             const boost::optional<std::string>& data_override)
    : option_value(option_value_),
      identity(crypto::Bytes::Blank{}),
      set_aside(std::make_shared<SetAsideFiles>()) {
  option_enabled = switch_pair(texts::env_transfer_on, texts::env_transfer_off, option_default,
                               texts::both_option_switches);
  download_directory =
      resolve_directory(texts::env_download_directory, env(texts::env_download_directory),
                        default_download_directory(), download_override);
  home_directory = resolve_home_directory(home_override);
  if (!env(texts::env_single_directory).empty())
    data_directory = home_directory;
  else
    data_directory = resolve_directory(texts::env_data_directory, env(texts::env_data_directory),
                                       engine::home_directory(), data_override);
  bool family = switch_pair(texts::env_family_address, texts::env_family_name, family_default,
                            texts::both_family_switches);
  server_scheme = env_or(texts::env_server_scheme, texts::default_scheme);
  server_host = env_or(texts::env_server_host, endpoint_default(family, texts::service_api));
  server_port = parse_port(texts::env_server_port,
                           env_or(texts::env_server_port, texts::default_server_port));
  notifications_enabled =
      parse_flag(texts::env_notifications,
                 env_or(texts::env_notifications, family ? texts::notifications_default_address
                                                         : texts::notifications_default_name));
  notification_host =
      env_or(texts::env_notification_host, endpoint_default(family, texts::service_notifications));
  notification_port =
      parse_port(texts::env_notification_port,
                 env_or(texts::env_notification_port, texts::default_notification_port));
  device_id = load_device_id(identity_file(), set_aside.get());
  channel_bytes = engine::channel_bytes();
}

Configuration::Configuration(const Configuration&) = default;
Configuration& Configuration::operator=(const Configuration&) = default;
Configuration::~Configuration() = default;

std::string Configuration::key_file() const {
  return vimo::fs::join(home_directory, texts::key_file);
}

std::string Configuration::identity_file() const {
  return vimo::fs::join(home_directory, texts::identity_file);
}

std::string Configuration::state_file() const {
  return vimo::fs::join(data_directory, texts::state_file);
}

std::string Configuration::home_record_file() const {
  return vimo::fs::join(home_directory, texts::home_record_file);
}

std::string Configuration::session_directory(const std::string& user) const {
  return vimo::fs::join({home_directory, texts::users_folder, check_path_identifier("user", user)});
}

std::string Configuration::session_file(const std::string& user) const {
  return vimo::fs::join(session_directory(user), texts::session_file);
}

std::string Configuration::user_data_directory(const std::string& user_id) const {
  return vimo::fs::join(
      {data_directory, texts::users_folder, check_path_identifier("user id", user_id)});
}

std::string Configuration::transactions_directory(const std::string& user_id) const {
  return vimo::fs::join(user_data_directory(user_id), texts::transactions_folder);
}

std::string Configuration::removing_directory(const std::string& user_id) const {
  return vimo::fs::join(user_data_directory(user_id), texts::removing_folder);
}

void Configuration::print(std::ostream& out) const {
  out << "Configuration(" << static_cast<const void*>(this) << ")";
}

}  // namespace engine
