/*
 * Keeps the sign-in's cookies in memory through QNetworkCookieJar and mirrors the lasting ones to
 * a file. The constructor fills the jar from that file; after that, insertCookie and deleteCookie
 * rewrite the file whole through save() when a persistent cookie changes. persistent_cookies()
 * makes the selection that save() writes. The checks on the folder come before the file is read or
 * written.
 */
#include "vorn-gui-qt/login/web/persistent_cookie_jar.hh"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "engine/facade/api.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/storage/private_folder.hh"
#include "vorn-gui-qt/login/limits.hh"
#include "vorn-gui-qt/login/texts.hh"
#include "vorn-gui-qt/login/web/cookie_file.hh"

VIMO_LOG_COMPONENT("vorn.PersistentCookieJar");

namespace vorn {

namespace {

bool lasts(const QNetworkCookie& cookie, const QDateTime& now) {
  return !cookie.isSessionCookie() && cookie.expirationDate() > now;
}

}  // namespace

QString PersistentCookieJar::default_folder() {
  const QString home =
      QFile::decodeName(QByteArray::fromStdString(engine::api::resolved_home_directory()));
  return QDir(home).filePath(QString::fromLatin1(web_sign_in::cookie_folder));
}

PersistentCookieJar::PersistentCookieJar(const QString& folder, QObject* parent)
    : QNetworkCookieJar(parent), folder_(folder) {
  QFile file(file_path());
  // With no file yet there is nothing to load, and the folder is left untouched until the first
  // save().
  if (!file.exists()) return;
  if (!ensure_private_folder(folder_)) return;
  // Checked before the file is opened, because readAll() below takes the whole content into
  // memory.
  if (file.size() > static_cast<qint64>(login_limits::cookie_file_bytes_max)) {
    VIMO_WARNING("the cookie file %s is too large: not read", file_path().toStdString());
    return;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    VIMO_WARNING("the cookie file %s cannot be read: %s", file_path().toStdString(),
                 file.errorString().toStdString());
    return;
  }
  const QList<QNetworkCookie> kept =
      read_cookie_file(file.readAll(), QDateTime::currentDateTimeUtc());
  // Set in one go past insertCookie, so loading does not write the file again for each cookie.
  setAllCookies(kept);
  VIMO_LOG(2, "%s stored cookies read", kept.size());
}

QString PersistentCookieJar::file_path() const {
  return QDir(folder_).filePath(QString::fromLatin1(web_sign_in::cookie_file));
}

QList<QNetworkCookie> PersistentCookieJar::persistent_cookies() const {
  // One time for the whole pass, so all cookies are judged against the same moment. An expiry
  // equal to it counts as past, as in read_cookie_file.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QList<QNetworkCookie> kept;
  for (const QNetworkCookie& cookie : allCookies())
    if (lasts(cookie, now) && !cookie.domain().isEmpty()) kept.append(cookie);
  return kept;
}

bool PersistentCookieJar::insertCookie(const QNetworkCookie& cookie) {
  VIMO_LOG(3, "cookie %s of %s", cookie.name().toStdString(), cookie.domain().toStdString());
  if (allCookies().size() >= login_limits::cookies_max) {
    VIMO_WARNING("the cookie %s is one too many: dropped", cookie.name().toStdString());
    return false;
  }
  // A cookie that expired already removes the one it names.
  if (!cookie.isSessionCookie() && !lasts(cookie, QDateTime::currentDateTimeUtc())) {
    deleteCookie(cookie);
    return false;
  }
  const bool inserted = QNetworkCookieJar::insertCookie(cookie);
  // Session cookies are not in the file, so they cause no write. The result tells whether the jar
  // took the cookie; a failed save() does not change it.
  if (inserted && !cookie.isSessionCookie()) save();
  return inserted;
}

// The held cookie goes first, so a full jar has room for its replacement. The base class's delete
// is called because the override would save the file without the cookie just before insertCookie
// saves it again.
bool PersistentCookieJar::updateCookie(const QNetworkCookie& cookie) {
  QNetworkCookieJar::deleteCookie(cookie);
  return insertCookie(cookie);
}

bool PersistentCookieJar::deleteCookie(const QNetworkCookie& cookie) {
  const bool deleted = QNetworkCookieJar::deleteCookie(cookie);
  if (deleted && !cookie.isSessionCookie()) save();
  return deleted;
}

bool PersistentCookieJar::save() const {
  QString reason;
  if (!ensure_private_folder(folder_, &reason)) return false;
  QByteArray text;
  const QList<QNetworkCookie> kept = persistent_cookies();
  for (const QNetworkCookie& cookie : kept) {
    // The full form carries the domain and expiry, without which read_cookie_file would pass the
    // cookie over. The newline is the separator it splits at.
    text += cookie.toRawForm(QNetworkCookie::Full);
    text += '\n';
  }
  QSaveFile file(file_path());
  if (!file.open(QIODevice::WriteOnly)) {
    VIMO_WARNING("the cookie file %s cannot be written: %s", file_path().toStdString(),
                 file.errorString().toStdString());
    return false;
  }
  // Narrowed to the owner before any cookie text is written.
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  file.write(text);
  // QSaveFile writes to a temporary file and puts it in place here. An earlier write error makes
  // commit() fail too, so write() needs no check of its own, and the previous file then stays as
  // it was.
  if (!file.commit()) {
    VIMO_WARNING("the cookie file %s was not written: %s", file_path().toStdString(),
                 file.errorString().toStdString());
    return false;
  }
  VIMO_LOG(3, "%s cookies saved", kept.size());
  return true;
}

// Works on the file alone: a jar still alive keeps its cookies, and its next save() writes the
// file again. A file that does not exist counts as removed.
void PersistentCookieJar::clear_saved(const QString& folder) {
  const QString path = QDir(folder).filePath(QString::fromLatin1(web_sign_in::cookie_file));
  if (QFile::exists(path) && !QFile::remove(path))
    VIMO_WARNING("the cookie file %s cannot be removed", path.toStdString());
  else
    VIMO_LOG(2, "the stored web sign-in cookies are gone");
}

}  // namespace vorn
