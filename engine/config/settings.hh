#pragma once
// The saved-state record of the State.
#include <cstdint>

namespace vimo {
namespace serialization {
class Serializer;
}
}  // namespace vimo

namespace engine {

/// FormatVersion is the two numbers of the saved-state format.
struct FormatVersion {
  std::int32_t major = 0;
  std::int32_t minor = 0;
  void serialize(vimo::serialization::Serializer& s);
};

/// SettingsFormat wraps the format version of the saved-state document.
struct SettingsFormat {
  FormatVersion version;
  void serialize(vimo::serialization::Serializer& s);
};

/// Settings is the State's saved-state record. Its features member, a
/// JSON object of texts, is read by the State into its `features` map.
struct Settings {
  SettingsFormat format;
  bool option_enabled = false;
  std::int64_t option_value = 0;
  std::int64_t second_value = 0;
  std::int64_t third_value = 0;
  bool second_switch = false;
  /// Lists the fields by name, features aside.
  void serialize(vimo::serialization::Serializer& s);
};

/// Field names of the saved-state document.
namespace settings_names {
constexpr const char* format = "sf";
constexpr const char* format_version = "format_version_info";
constexpr const char* major = "major_part";
constexpr const char* minor = "minor_number";
constexpr const char* option_enabled = "transfer_flag_enabled";
constexpr const char* option_value = "transfer_amount";
constexpr const char* second_value = "reserved_amount_a";
constexpr const char* third_value = "secondary_limit_value";
constexpr const char* second_switch = "extra_switch";
constexpr const char* features = "feats_map";
}  // namespace settings_names

}  // namespace engine
