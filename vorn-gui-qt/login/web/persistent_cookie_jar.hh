#pragma once
// login/web/: the web sign-in: its window, redirect, cookies and the web view module.
//
// The web sign-in's cookies, kept between runs in a private file.
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QString>

namespace vorn {

/// PersistentCookieJar holds the cookies of the web sign-in's pages. The
/// ones the site meant to last (with an expiry date still to come) are
/// written to one file of the user's alone (0600, in a folder of 0700), so
/// the provider knows the person again at the next sign-in; session
/// cookies live only as long as the jar. The file is never in the
/// settings, and no cookie value reaches the log.
///
///     PersistentCookieJar jar(PersistentCookieJar::default_folder());
///     jar.insertCookie(cookie);   // saved at once when it is persistent
///     PersistentCookieJar::clear_saved(PersistentCookieJar::default_folder());
///
/// A file that cannot be read (missing, too large, damaged lines) gives
/// an empty jar, or the lines that could be read; a folder that is not
/// private to the user is neither read nor written. Interface thread only.
class PersistentCookieJar : public QNetworkCookieJar {
  Q_OBJECT

 public:
  /// The folder of the web sign-in's cookies: web_sign_in::cookie_folder in
  /// the engine's home.
  static QString default_folder();

  /// Loads the persistent, unexpired cookies stored in `folder`.
  explicit PersistentCookieJar(const QString& folder, QObject* parent = nullptr);

  /// Every cookie held, session cookies included.
  QList<QNetworkCookie> cookies() const { return allCookies(); }
  /// The cookies the file keeps: persistent and not yet expired.
  QList<QNetworkCookie> persistent_cookies() const;

  bool insertCookie(const QNetworkCookie& cookie) override;
  bool updateCookie(const QNetworkCookie& cookie) override;
  bool deleteCookie(const QNetworkCookie& cookie) override;

  /// Writes the persistent cookies to the file (atomically); false when it
  /// could not.
  bool save() const;
  /// Removes the stored cookies of `folder`.
  static void clear_saved(const QString& folder);

  QString file_path() const;

 private:
  QString folder_;
};

}  // namespace vorn
