/*
 * Builds the address that starts the sign-in and judges the addresses the page then goes to.
 * page_address adds the client, the redirect address and a state from new_state to the page;
 * read_redirect later wants that same state back before it takes a token. The state is not stored
 * here, so the caller has to keep it between the two calls. For an address that is not the
 * redirect, same_origin tells whether it still belongs to the page's origin.
 */
#include "vorn-gui-qt/login/web/web_sign_in_redirect.hh"

#include <QByteArray>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QUrlQuery>

#include "vimo/core/environment.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/login/limits.hh"
#include "vorn-gui-qt/login/texts.hh"

VIMO_LOG_COMPONENT("vorn.web_sign_in");

#ifndef TOLVANE_WEB_SIGN_IN_PAGE
#error "the build names the provider's sign-in page (TOLVANE_WEB_SIGN_IN_PAGE)"
#endif

namespace vorn {
namespace web_sign_in {

namespace {

// A token longer than this, or with characters outside the URL-safe set
// that tokens are made of, is not one.
constexpr int token_length_max = 4096;

// The length is checked first, so the loop sees at most 4096 characters. "a+b/c=" passes, while "a
// b" fails at the space.
bool is_token(const QString& text) {
  if (text.isEmpty() || text.size() > token_length_max) return false;
  for (QChar c : text) {
    const ushort u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                    u == '-' || u == '_' || u == '.' || u == '~' || u == '+' || u == '/' ||
                    u == '=';
    if (!ok) return false;
  }
  return true;
}

// The first value of `name` in the fragment, else in the query.
QString answer_item(const QUrl& url, const char* name) {
  const QString key = QString::fromLatin1(name);
  // Taken still encoded, so that an escaped separator does not split a value: "x=a%26b" is one
  // item, decoded to "a&b" only once it has been found.
  const QUrlQuery fragment(url.fragment(QUrl::FullyEncoded));
  if (fragment.hasQueryItem(key)) return fragment.queryItemValue(key, QUrl::FullyDecoded);
  const QUrlQuery query(url);
  return query.queryItemValue(key, QUrl::FullyDecoded);
}

// Tells an item that is present but empty from a missing one; answer_item gives an empty string
// for both.
bool has_answer_item(const QUrl& url, const char* name) {
  const QString key = QString::fromLatin1(name);
  return QUrlQuery(url.fragment(QUrl::FullyEncoded)).hasQueryItem(key) ||
         QUrlQuery(url).hasQueryItem(key);
}

bool is_redirect(const QUrl& url) {
  static const QUrl redirect(QString::fromLatin1(redirect_address), QUrl::StrictMode);
  // port(-1) gives -1 for a port that is not written, so a default port spelled out on one side
  // alone is no match here, unlike in same_origin.
  return url.isValid() && url.scheme() == redirect.scheme() && url.host() == redirect.host() &&
         url.port(-1) == redirect.port(-1) && url.path() == redirect.path() &&
         url.userInfo().isEmpty();
}

}  // namespace

QUrl configured_page() {
  const std::string text = vimo::os::getenv(env_page, TOLVANE_WEB_SIGN_IN_PAGE);
  return QUrl(QString::fromStdString(text), QUrl::StrictMode);
}

bool acceptable_page(const QUrl& page) {
  if (!page.isValid() || page.host().isEmpty() || !page.userInfo().isEmpty()) return false;
  if (page.scheme() == QLatin1String("https")) return true;
  if (page.scheme() != QLatin1String("http")) return false;
  const QHostAddress address(page.host());
  return !address.isNull() && address.isLoopback();
}

QString new_state() {
  // The buffer starts uninitialised and is then filled whole from the system's generator. The URL
  // form of base64 without padding leaves letters, digits, "-" and "_", so the state needs no
  // escaping and comes back as the same text.
  QByteArray bytes(login_limits::state_bytes, Qt::Uninitialized);
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  return QString::fromLatin1(
      bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl page_address(const QUrl& page, const QString& client, const QString& state,
                  const QString& login_hint) {
  QUrl address = page;
  QUrlQuery query(page);
  query.addQueryItem(QString::fromLatin1(client_id), client);
  query.addQueryItem(QString::fromLatin1(redirect_uri), QString::fromLatin1(redirect_address));
  query.addQueryItem(QString::fromLatin1(response_type), QString::fromLatin1(response_type_token));
  query.addQueryItem(QString::fromLatin1(web_sign_in::state), state);
  if (!login_hint.isEmpty())
    query.addQueryItem(QString::fromLatin1(web_sign_in::login_hint), login_hint);
  // Every reserved character of the values is escaped, so a value cannot
  // add an item of its own.
  QUrlQuery encoded;
  // A hint of "a&b=c" goes out as "a%26b%3Dc", still one value. Items are read decoded first, so
  // those the page already had are not escaped twice.
  for (const auto& item : query.queryItems(QUrl::FullyDecoded))
    encoded.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(item.first)),
                         QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
  address.setQuery(encoded);
  return address;
}

Redirect read_redirect(const QUrl& url, const QString& expected_state) {
  Redirect answer;
  if (!is_redirect(url)) return answer;
  // From here on the address is the redirect, and an early return leaves the kind at failed. Only
  // a token that passes the last check turns it into succeeded.
  answer.kind = Redirect::Kind::failed;
  const QString state = answer_item(url, web_sign_in::state);
  if (has_answer_item(url, error)) {
    answer.value = answer_item(url, error);
    VIMO_LOG(2, "the provider answered with the error %s", answer.value.toStdString());
    return answer;
  }
  // Two empty strings are equal, so without the first test an answer lacking a state would match
  // when no state had been set.
  if (expected_state.isEmpty() || state != expected_state) {
    VIMO_WARNING("a web sign-in answer without the state sent: refused");
    return answer;
  }
  const QString token = answer_item(url, access_token);
  if (!is_token(token)) {
    VIMO_WARNING("a web sign-in answer without a usable token (%s characters)", token.size());
    return answer;
  }
  VIMO_LOG(2, "the provider's token came back");
  answer.kind = Redirect::Kind::succeeded;
  answer.value = token;
  return answer;
}

namespace {

int port_of(const QUrl& url) {
  if (url.scheme() == QLatin1String("https")) return url.port(443);
  if (url.scheme() == QLatin1String("http")) return url.port(80);
  return url.port();
}

}  // namespace

bool same_origin(const QUrl& url, const QUrl& page) {
  if (!url.isValid() || !url.userInfo().isEmpty() || url.host().isEmpty()) return false;
  return url.scheme() == page.scheme() && url.host() == page.host() &&
         port_of(url) == port_of(page);
}

QString origin_text(const QUrl& page) {
  return page.scheme() + QStringLiteral("://") + page.host() + QLatin1Char(':') +
         QString::number(port_of(page));
}

}  // namespace web_sign_in
}  // namespace vorn
