#pragma once
// The web sign-in's addresses: the provider's page the window opens, and
// the redirect that carries the provider's answer back. Logic apart from
// the web view, so it is tested without one.
#include <QString>
#include <QUrl>

namespace vorn {
namespace web_sign_in {

/// The provider's sign-in page as configured: the environment variable
/// env_page, else the build's TOLVANE_WEB_SIGN_IN_PAGE.
QUrl configured_page();

/// Whether the window may open `page`: https, or http to a loopback
/// address (the local service), and no user name or password in it.
bool acceptable_page(const QUrl& page);

/// A fresh random state value, URL-safe.
QString new_state();

/// The address the window loads: `page` with the client's id (`client`),
/// the redirect address, the kind of answer, `state` and, when not empty,
/// the address the person is likely to sign in with. Items `page`
/// already carries are kept.
QUrl page_address(const QUrl& page, const QString& client, const QString& state,
                  const QString& login_hint);

/// What one navigation means for the sign-in.
struct Redirect {
  enum class Kind {
    /// Not the redirect address: the page goes on.
    none,
    /// The provider's token came back.
    succeeded,
    /// The provider answered with an error, or an answer that cannot be
    /// taken (no token, a state other than the one sent, a malformed
    /// token); `value` is the provider's error code, empty when it gave
    /// none.
    failed,
  };
  Kind kind = Kind::none;
  QString value;
};

/// Reads `url`: only an address whose scheme, host, port and path are the
/// redirect address's (and no user information) is the redirect; its
/// answer items may be in the fragment or the query. The answer's state
/// must be `expected_state`. The token is never logged.
Redirect read_redirect(const QUrl& url, const QString& expected_state);

/// Whether `url` is of the origin of `page`: the same scheme, host and
/// port (a missing port is the scheme's own), with no user information.
bool same_origin(const QUrl& url, const QUrl& page);

/// The origin of `page` as text ("https://host:port").
QString origin_text(const QUrl& page);

}  // namespace web_sign_in
}  // namespace vorn
