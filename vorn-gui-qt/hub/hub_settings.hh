#pragma once
// What the hub keeps in the settings store.
#include <QString>

namespace vorn {
namespace hub_settings {

/// The settings group and key of the download directory.
constexpr const char* group = "engine";
constexpr const char* download_directory_key = "download_folder";

/// The stored download directory; empty when none.
QString download_directory();
void set_download_directory(const QString& path);
/// The text stored under `key` of the shortcut group, else `fallback`.
QString shortcut(const char* key, const char* fallback);

}  // namespace hub_settings
}  // namespace vorn
