// Fuzzes the reading of the addresses the web sign-in's page navigates to:
// only the redirect address with the state sent and a token-shaped value
// signs the person in. (The page the window opens is the build's or the
// person's own setting, not outside input.)
#include <cstddef>
#include <cstdint>

#include <QString>
#include <QUrl>

#include "vorn-gui-qt/login/texts.hh"
#include "vorn-gui-qt/login/web/web_sign_in_redirect.hh"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace web = vorn::web_sign_in;
  static const QUrl redirect(QString::fromLatin1(web::redirect_address), QUrl::StrictMode);
  static const QString state = QStringLiteral("Qm9yZWFsLXN0YXRlLTAx");
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const QUrl url(text);
  const web::Redirect answer = web::read_redirect(url, state);
  if (answer.kind == web::Redirect::Kind::succeeded) {
    if (url.scheme() != redirect.scheme() || url.host() != redirect.host() ||
        url.port(-1) != redirect.port(-1) || url.path() != redirect.path() ||
        !url.userInfo().isEmpty() || answer.value.isEmpty())
      __builtin_trap();
  }
  return 0;
}
