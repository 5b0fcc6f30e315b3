#pragma once
// engine/config/: the configuration and the files the engine keeps.
//
// The client configuration: endpoints, directories and the device identity.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include "crypto/identity/identity.hh"
#include "engine/config/set_aside_files.hh"
#include "vimo/core/printable.hh"

namespace engine {

/// Configuration is the record of everything the engine needs before it
/// starts, built once from the engine's arguments and the environment, with
/// every directory created and checked. Copyable; never changed once built.
///
///     engine::Configuration config(true, true, 0, download, {}, {});
///     config.state_file();   // <data>/settings.json
class Configuration : public vimo::Printable {
 public:
  /// Reads the environment (which overrides the arguments), creates the
  /// directories and loads or creates the device identity. Raises
  /// ConfigurationError for a setting it refuses (contradictory switches,
  /// a malformed port or flag, a directory that is a file), the path
  /// library's error when a directory cannot be made, and the errors of the
  /// device identity.
  Configuration(bool family_default, bool option_default, std::int64_t option_value,
                const boost::optional<std::string>& download_override,
                const boost::optional<std::string>& home_override,
                const boost::optional<std::string>& data_override);
  Configuration(const Configuration&);
  Configuration& operator=(const Configuration&);
  ~Configuration() override;

  /// The device key record file.
  std::string key_file() const;
  /// The device identity file.
  std::string identity_file() const;
  /// The saved-state document.
  std::string state_file() const;
  /// The first-run marker.
  std::string home_record_file() const;
  /// The folder of the saved session of `user` (a path identifier).
  std::string session_directory(const std::string& user) const;
  std::string session_file(const std::string& user) const;
  /// The data folder of the user `user_id` (a path identifier: anything
  /// else raises InvalidIdentifier).
  std::string user_data_directory(const std::string& user_id) const;
  /// The folder holding one folder per transaction of `user_id`.
  std::string transactions_directory(const std::string& user_id) const;
  /// Where the folders of `user_id`'s ended transactions wait for their
  /// removal (beside the transactions folder, on the same disk).
  std::string removing_directory(const std::string& user_id) const;

  void print(std::ostream& out) const override;

  bool option_enabled = false;
  std::int64_t option_value = 0;
  std::string server_scheme;
  std::string server_host;
  std::int32_t server_port = 0;
  std::vector<std::uint8_t> channel_bytes;
  bool notifications_enabled = false;
  std::string notification_host;
  std::int32_t notification_port = 0;
  boost::uuids::uuid device_id;
  std::string home_directory;
  std::string data_directory;
  std::string download_directory;
  crypto::Identity identity;
  /// The engine's files set aside since it started; every copy of this
  /// configuration shares the one record.
  std::shared_ptr<SetAsideFiles> set_aside;
};

/// The default home directory: the XDG data home (`$XDG_DATA_HOME`, else
/// `~/.local/share`) joined with the application folder.
std::string home_directory();

/// The engine's home folder as the configuration chooses it (from
/// TOLVANE_FOLDER, TOLVANE_HOME_DIRECTORY, the override, the default),
/// made when missing; raises ConfigurationError as the constructor does.
std::string resolve_home_directory(const boost::optional<std::string>& home_override);

/// The user's download directory: `XDG_DOWNLOAD_DIR` of the XDG user
/// directories file when it names one, else `~/Downloads`.
std::string default_download_directory();

/// The default host of `service` in the given family of endpoints.
std::string endpoint_default(bool family, const std::string& service);

/// Chooses a directory: a non-empty environment value first, then a
/// non-empty override, then the default; creates it (mode 0700 for new
/// folders) and raises ConfigurationError when it is not a directory.
std::string resolve_directory(const std::string& variable, const std::string& environment,
                              const std::string& default_text,
                              const boost::optional<std::string>& override_text);

/// Environment value conversions; each raises ConfigurationError naming
/// `variable` for text it refuses.
/// A port: decimal digits only, 1 to 65535.
std::int32_t parse_port(const std::string& variable, const std::string& text);
/// A flag: the last character is 0 or 1 and decides; only zeros before it,
/// after one optional '+' (or '-' when the flag is 0).
bool parse_flag(const std::string& variable, const std::string& text);

/// The fixed bytes every configuration hands to the notification channel.
const std::vector<std::uint8_t>& channel_bytes();

}  // namespace engine
