// Fuzzes the reading of the web sign-in's cookie file: what it keeps
// lasts, has a domain, stays within the limit, and reads back the same
// once written as the jar writes it.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QDateTime>
#include <QNetworkCookie>

#include "vorn-gui-qt/login/limits.hh"
#include "vorn-gui-qt/login/web/cookie_file.hh"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const QDateTime now = QDateTime::fromSecsSinceEpoch(1798502400, Qt::UTC);
  const QByteArray content(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const QList<QNetworkCookie> kept = vorn::read_cookie_file(content, now);
  if (kept.size() > vorn::login_limits::cookies_max) __builtin_trap();
  QByteArray written;
  for (const QNetworkCookie& cookie : kept) {
    if (cookie.domain().isEmpty() || cookie.isSessionCookie() || cookie.expirationDate() <= now)
      __builtin_trap();
    written += cookie.toRawForm(QNetworkCookie::Full);
    written += '\n';
  }
  if (vorn::read_cookie_file(written, now).size() != kept.size()) __builtin_trap();
  return 0;
}
