#include "engine/config/settings.hh"

#include "vimo/serialization/serializer.hh"

namespace engine {

void FormatVersion::serialize(vimo::serialization::Serializer& s) {
  s.serialize(settings_names::major, major);
  s.serialize(settings_names::minor, minor);
}

void SettingsFormat::serialize(vimo::serialization::Serializer& s) {
  s.serialize(settings_names::format_version, version);
}

void Settings::serialize(vimo::serialization::Serializer& s) {
  s.serialize(settings_names::format, format);
  s.serialize(settings_names::option_enabled, option_enabled);
  s.serialize(settings_names::option_value, option_value);
  s.serialize(settings_names::second_value, second_value);
  s.serialize(settings_names::third_value, third_value);
  s.serialize(settings_names::second_switch, second_switch);
}

}  // namespace engine
