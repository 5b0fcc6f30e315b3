/*
 * Splits the content at newlines and parses the lines that are not blank, so the kept cookies
 * stand in file order.
 */
#include "vorn-gui-qt/login/web/cookie_file.hh"

#include "vorn-gui-qt/login/limits.hh"

namespace vorn {

QList<QNetworkCookie> read_cookie_file(const QByteArray& content, const QDateTime& now) {
  QList<QNetworkCookie> kept;
  for (const QByteArray& line : content.split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    for (const QNetworkCookie& cookie : QNetworkCookie::parseCookies(line)) {
      if (cookie.domain().isEmpty() || cookie.isSessionCookie() || cookie.expirationDate() <= now)
        continue;
      // Reaching the limit ends the whole read: the cookies nearest the start of the file win.
      if (kept.size() >= login_limits::cookies_max) return kept;
      kept.append(cookie);
    }
  }
  return kept;
}

}  // namespace vorn
