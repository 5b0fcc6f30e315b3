/*
 * Makes a folder with a single mkdir or, when the name is taken, checks what stands there before
 * accepting it; each refusal is logged and passed back through refuse.
 */
#include "vorn-gui-qt/app/storage/private_folder.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.private_folder");

namespace vorn {

namespace {

bool refuse(QString* reason, const QString& text) {
  VIMO_WARNING("%s", text.toStdString());
  if (reason != nullptr) *reason = text;
  return false;
}

QString system_error(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

}  // namespace

bool ensure_private_folder(const QString& path, QString* reason) {
  // Cleaning drops a trailing slash. With "/a/b/" the parent would be "/a/b", so mkpath would make
  // the folder itself without mode 0700.
  const QByteArray name = QFile::encodeName(QDir::cleanPath(path));
  const QString parent = QFileInfo(QDir::cleanPath(path)).path();
  if (!QDir().mkpath(parent))
    return refuse(reason, QStringLiteral("%1 cannot be made").arg(parent));
  if (::mkdir(name.constData(), 0700) == 0) return true;
  if (errno != EEXIST)
    return refuse(reason, QStringLiteral("%1 cannot be made: %2").arg(path, system_error(errno)));
  struct stat status;
  // lstat looks at a symbolic link itself, so a link to a folder fails the S_ISDIR test.
  if (::lstat(name.constData(), &status) != 0)
    return refuse(reason, QStringLiteral("%1: %2").arg(path, system_error(errno)));
  if (!S_ISDIR(status.st_mode))
    return refuse(reason, QStringLiteral("%1 is not a folder").arg(path));
  // Must precede the chmod, which root could apply to another user's folder.
  if (status.st_uid != ::geteuid())
    return refuse(reason, QStringLiteral("%1 belongs to someone else").arg(path));
  // 0755 & 077 is 055, so the mode is tightened; 0500 gives 0 and stays.
  if ((status.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
    return refuse(reason,
                  QStringLiteral("%1 cannot be made private: %2").arg(path, system_error(errno)));
  return true;
}

}  // namespace vorn
