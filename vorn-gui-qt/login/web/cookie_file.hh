#pragma once
// The lines of the web sign-in's cookie file, read back into cookies.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkCookie>

namespace vorn {

/// The cookies the file's `content` keeps that still count at `now`: one
/// or more in the Set-Cookie form per line, each with a domain and an
/// expiry after `now`, at most login_limits::cookies_max of them. Empty and
/// unreadable lines are passed over.
QList<QNetworkCookie> read_cookie_file(const QByteArray& content, const QDateTime& now);

}  // namespace vorn
