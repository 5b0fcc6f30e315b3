/*
 * Passes the hub's values straight to and from the settings store and keeps no copy, so a read
 * sees the latest write; absent values come back as the given default.
 */
#include "vorn-gui-qt/hub/state/hub_settings.hh"

#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"

namespace vorn {
namespace hub_settings {

QString download_directory() {
  return settings()[keys::engine_group].get(keys::download_directory, QString()).toString();
}

void set_download_directory(const QString& path) {
  settings()[keys::engine_group].set(keys::download_directory, path);
}

QString shortcut(const QString& key, const QString& fallback) {
  return settings()[keys::shortcut_group].get(key, fallback).toString();
}

}  // namespace hub_settings
}  // namespace vorn
