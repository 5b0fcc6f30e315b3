#pragma once
// What the hub keeps in the settings store (the names are in
// app/storage/settings_keys.hh).
#include <QString>

namespace vorn {
namespace hub_settings {

/// The stored download directory; empty when none.
QString download_directory();
void set_download_directory(const QString& path);
/// The stored combination of a shortcut, else `fallback`.
QString shortcut(const QString& key, const QString& fallback);

}  // namespace hub_settings
}  // namespace vorn
