/*
 * Saves a picture as a PNG under a name made from a time, without overwriting a file.
 * save_picked_area() makes the given folder when it is missing, then tries names until one can be
 * created, and reports failures as vimo::Error.
 */
#include "vorn-gui-qt/panels/tray/picked_area.hh"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/settings/texts.hh"

VIMO_LOG_COMPONENT("vorn.picked_area");

namespace vorn {

namespace {

// Numbers added to a file name in use.
constexpr int save_attempts_max = 1000;

}  // namespace

QString picked_area_folder() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
         QStringLiteral("/screenshots");
}

QString save_picked_area(const QPixmap& picture, const QString& folder, const QDateTime& when) {
  if (picture.isNull()) throw vimo::Error("there is no picture to save");
  QDir directory(folder);
  if (!directory.exists()) {
    if (!QDir().mkpath(folder))
      throw vimo::Error("cannot make the folder " + QFile::encodeName(folder).toStdString());
    // Narrowed to the owner only when made here; a folder that already existed keeps its
    // permissions.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  const QString name = when.toString(QString::fromUtf8(settings_texts::picker_file_pattern));
  // Cuts a four-character extension, so the second attempt for "a.png" is "a (2).png".
  const QString stem = name.left(name.size() - 4);
  for (int attempt = 1; attempt <= save_attempts_max; ++attempt) {
    const QString file_name =
        attempt == 1 ? name : QStringLiteral("%1 (%2).png").arg(stem).arg(attempt);
    QFile file(directory.filePath(file_name));
    // NewOnly makes the open fail when the file exists, so checking and creating are one step.
    // exists() then tells a taken name, which moves on to the next number, from a real error,
    // which ends the search.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (file.exists()) continue;
      throw vimo::Error("cannot write " + QFile::encodeName(file.fileName()).toStdString() + ": " +
                        file.errorString().toStdString());
    }
    if (!picture.save(&file, "PNG")) {
      // Otherwise a half-written file would stay behind and occupy the name.
      file.remove();
      throw vimo::Error("cannot write the picture to " +
                        QFile::encodeName(file.fileName()).toStdString());
    }
    VIMO_LOG(2, "picked area saved as %s", QFile::encodeName(file.fileName()).toStdString());
    return file.fileName();
  }
  throw vimo::Error("every name for the picture is in use in " +
                    QFile::encodeName(folder).toStdString());
}

}  // namespace vorn
