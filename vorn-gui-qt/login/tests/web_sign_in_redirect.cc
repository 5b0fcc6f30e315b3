// The web sign-in's addresses without a web view: the page it opens and
// what each navigation means.
#include "vorn-gui-qt/login/web/web_sign_in_redirect.hh"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include "vorn-gui-qt/login/texts.hh"

namespace {

namespace web = vorn::web_sign_in;
using Kind = web::Redirect::Kind;

const QString state = QStringLiteral("s7Ate-value_1");

TEST(WebSignInRedirect, OnlyTheRedirectAddressWithTheStateSentGivesTheToken) {
  const struct {
    const char* url;
    Kind kind;
    const char* value;
  } rows[] = {
      {"https://sign-in.tolvane.invalid/complete#access_token=abc-DEF_1&token_type=bearer&state="
       "s7Ate-value_1",
       Kind::succeeded, "abc-DEF_1"},
      {"https://sign-in.tolvane.invalid/complete?access_token=abc&state=s7Ate-value_1",
       Kind::succeeded, "abc"},
      {"https://sign-in.tolvane.invalid/complete#error=access_denied&state=s7Ate-value_1",
       Kind::failed, "access_denied"},
      {"https://sign-in.tolvane.invalid/complete?error=server_error", Kind::failed, "server_error"},
      {"https://sign-in.tolvane.invalid/complete#access_token=abc&error=x&state=s7Ate-value_1",
       Kind::failed, "x"},
      // Without the state sent, or with another: refused, no token taken.
      {"https://sign-in.tolvane.invalid/complete#access_token=abc", Kind::failed, ""},
      {"https://sign-in.tolvane.invalid/complete#access_token=abc&state=other", Kind::failed, ""},
      {"https://sign-in.tolvane.invalid/complete#state=s7Ate-value_1", Kind::failed, ""},
      {"https://sign-in.tolvane.invalid/complete#access_token=a%20b&state=s7Ate-value_1",
       Kind::failed, ""},
      // Look-alikes of the redirect are plain pages.
      {"https://sign-in.tolvane.invalid/completed#access_token=abc&state=s7Ate-value_1", Kind::none,
       ""},
      {"https://sign-in.tolvane.invalid.evil.example/complete#access_token=abc&state=s7Ate-value_1",
       Kind::none, ""},
      {"http://sign-in.tolvane.invalid/complete#access_token=abc&state=s7Ate-value_1", Kind::none,
       ""},
      {"https://sign-in.tolvane.invalid:8443/complete#access_token=abc&state=s7Ate-value_1",
       Kind::none, ""},
      {"https://user@sign-in.tolvane.invalid/complete#access_token=abc&state=s7Ate-value_1",
       Kind::none, ""},
      // The provider's own pages may carry an error item of their own.
      {"http://127.0.0.1:4000/authorize?error=wrong_password", Kind::none, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    const web::Redirect answer = web::read_redirect(QUrl(QString::fromLatin1(row.url)), state);
    EXPECT_EQ(row.kind, answer.kind);
    EXPECT_EQ(QString::fromLatin1(row.value), answer.value);
  }
  EXPECT_EQ(Kind::failed,
            web::read_redirect(QUrl(QStringLiteral("https://sign-in.tolvane.invalid/complete#"
                                                   "access_token=abc&state=")),
                               QString())
                .kind)
      << "a window that sent no state takes no token";
}

TEST(WebSignInRedirect, ThePageAddressCarriesEachValueWhole) {
  const QUrl page(QStringLiteral("https://provider.example/authorize?lang=fr"));
  const QString hint = QStringLiteral("zoë+x@example.com&state=forged");
  const QUrl address = web::page_address(page, QStringLiteral("tolvane-web-login"), state, hint);
  EXPECT_EQ(page.host(), address.host());
  EXPECT_EQ(page.path(), address.path());
  const QUrlQuery query(address);
  EXPECT_EQ(QStringLiteral("fr"), query.queryItemValue(QStringLiteral("lang")));
  EXPECT_EQ(QStringLiteral("tolvane-web-login"), query.queryItemValue(QStringLiteral("client_id")));
  EXPECT_EQ(QString::fromLatin1(web::redirect_address),
            query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
  EXPECT_EQ(QStringLiteral("token"), query.queryItemValue(QStringLiteral("response_type")));
  EXPECT_EQ(QStringList{state}, query.allQueryItemValues(QStringLiteral("state")));
  EXPECT_EQ(hint, query.queryItemValue(QStringLiteral("login_hint"), QUrl::FullyDecoded));
  EXPECT_FALSE(QUrlQuery(web::page_address(page, QStringLiteral("c"), state, QString()))
                   .hasQueryItem(QStringLiteral("login_hint")));
  EXPECT_NE(web::new_state(), web::new_state());
  EXPECT_GE(web::new_state().size(), 20);
}

TEST(WebSignInRedirect, PagesOpenOverHttpsOrToTheLocalServiceOnly) {
  const struct {
    const char* page;
    bool acceptable;
  } rows[] = {
      {"https://provider.example/authorize", true},
      {"http://127.0.0.1:4000/authorize", true},
      {"http://[::1]:4000/authorize", true},
      {"http://provider.example/authorize", false},
      {"http://localhost.evil.example/authorize", false},
      {"https://user:secret@provider.example/authorize", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.acceptable, web::acceptable_page(QUrl(QString::fromLatin1(row.page))))
        << row.page;
}

TEST(WebSignInRedirect, OnlyPagesOfTheFirstPagesOriginAreTheServices) {
  const QUrl page(QStringLiteral("https://id.example.com/authorize?client=1"));
  const struct {
    const char* url;
    bool same;
  } rows[] = {
      {"https://id.example.com/login", true},
      {"https://id.example.com:443/other?x=1#y", true},
      {"https://ID.example.com/login", true},
      {"http://id.example.com/login", false},
      {"https://id.example.com:8443/login", false},
      {"https://evil.example.com/login", false},
      {"https://id.example.com.evil.test/login", false},
      {"https://person@id.example.com/login", false},
      {"data:text/html,<input type=password>", false},
      {"about:blank", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.same, vorn::web_sign_in::same_origin(QUrl(QString::fromLatin1(row.url)), page))
        << row.url;
  EXPECT_EQ(QStringLiteral("https://id.example.com:443"), vorn::web_sign_in::origin_text(page));
}

}  // namespace
