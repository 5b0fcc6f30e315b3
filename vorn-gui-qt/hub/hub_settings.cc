/*
 * Each call makes its own QSettings, which finds the store by the application's organisation and
 * name, so those must be set before the first call.
 */
#include "vorn-gui-qt/hub/hub_settings.hh"

#include <QSettings>

#include "vorn-gui-qt/platform/global_shortcut_settings.hh"

namespace vorn {
namespace hub_settings {

namespace {

// QSettings reads the slash as the group separator: "engine" and "download_folder" give
// "engine/download_folder".
QString path(const char* group_name, const char* key) {
  return QString::fromLatin1(group_name) + QLatin1Char('/') + QString::fromLatin1(key);
}

}  // namespace

QString download_directory() {
  return QSettings().value(path(group, download_directory_key), QString()).toString();
}

void set_download_directory(const QString& directory) {
  QSettings().setValue(path(group, download_directory_key), directory);
}

QString shortcut(const char* key, const char* fallback) {
  return QSettings()
      .value(path(shortcut_settings::group, key), QString::fromLatin1(fallback))
      .toString();
}

}  // namespace hub_settings
}  // namespace vorn
