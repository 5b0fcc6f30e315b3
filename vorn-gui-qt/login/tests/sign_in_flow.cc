// The login window's sign-in flow against the local service through the
// hub: the form's checks, the statuses' messages and focus, the start and
// the automatic sign-in, and the web sign-in's completion.
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "login_fixture.hh"
#include "vorn-gui-qt/app/settings.hh"
#include "vorn-gui-qt/app/settings_keys.hh"
#include "vorn-gui-qt/hub/user_model.hh"
#include "vorn-gui-qt/login/persistent_cookie_jar.hh"
#include "vorn-gui-qt/login/texts.hh"
#include "vorn-gui-qt/login/web_sign_in_window.hh"
#include "vorn-gui-qt/toolkit/text/wrapped_text.hh"

namespace {

using vorn::LoginWindow;
using vorn_test::LoginFixture;

QString text(const char* source) {
  return QCoreApplication::translate("vorn::LoginWindow", source);
}

class SignInFlow : public LoginFixture {
 protected:
  // Sets all three fields whatever the mode, including the name field that the log-in form hides,
  // so no text of an earlier row remains.
  void fill(const QString& name, const QString& email, const QString& password) {
    window->full_name_field()->setText(name);
    window->email_field()->setText(email);
    window->password_field()->setText(password);
  }
  // Waits a little, so an answer that should not come has had its chance.
  void settle() {
    auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // The condition depends on the clock alone, so the full 300 milliseconds pass in the wait,
    // with any answer handled meanwhile.
    wait_until([&] { return std::chrono::steady_clock::now() > later; });
  }
  bool settings_have(const QString& key) {
    return vorn::settings()[vorn::keys::login_group].exists(key);
  }
};

TEST_F(SignInFlow, TheFormIsCheckedBeforeTheHubHearsOfIt) {
  // Each row has one thing wrong, so its message and focus can have one cause only. An address
  // fails without an @, and also when its domain has no dot, as in "ada@example".
  const struct {
    int mode;
    const char* name;
    const char* email;
    const char* password;
    const char* message;
    int focus;  // 0 name, 1 e-mail, 2 password
    const char* signal;
  } rows[] = {
      {LoginWindow::mode_log_in, "", "", "secret", vorn::login_texts::email_missing_log_in, 1,
       "login_failed"},
      {LoginWindow::mode_log_in, "", "ada at example", "secret", vorn::login_texts::email_invalid,
       1, "login_failed"},
      {LoginWindow::mode_log_in, "", "ada@example.com", "",
       vorn::login_texts::password_missing_log_in, 2, "login_failed"},
      {LoginWindow::mode_sign_up, "", "ada@example.com", "secret", vorn::login_texts::name_missing,
       0, "signup_failed"},
      {LoginWindow::mode_sign_up, "Ada", "", "secret", vorn::login_texts::email_missing_sign_up, 1,
       "signup_failed"},
      {LoginWindow::mode_sign_up, "Ada", "ada@example", "secret", vorn::login_texts::email_invalid,
       1, "signup_failed"},
      {LoginWindow::mode_sign_up, "Ada", "ada@example.com", "",
       vorn::login_texts::password_missing_sign_up, 2, "signup_failed"},
  };
  LoginWindow& w = make_window(false);
  w.start();
  bool answered = false;
  // Either signal means that a request went out and came back. The flag is shared by all rows and
  // is judged once, after the loop.
  QObject::connect(hub.get(), &vorn::State::log_in_finished, [&] { answered = true; });
  QObject::connect(hub.get(), &vorn::State::sign_up_finished, [&] { answered = true; });
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.email) + " / " + row.message);
    w.set_mode(row.mode, true);
    fill(QString::fromUtf8(row.name), QString::fromUtf8(row.email),
         QString::fromUtf8(row.password));
    // The window is the same for all rows, so the signals of the row before have to go, or has()
    // would find an old one.
    emitted.clear();
    w.main_button()->click();
    EXPECT_EQ(text(row.message), message());
    // The order of this array is what the focus numbers in the table refer to; the two have to
    // change together.
    QWidget* fields[] = {w.full_name_field(), w.email_field(), w.password_field()};
    EXPECT_EQ(fields[row.focus], focused());
    EXPECT_TRUE(emitted.has(row.signal));
    EXPECT_FALSE(emitted.has("login_started") || emitted.has("signup_started"));
    EXPECT_EQ(row.mode, w.mode()) << "not busy";
    EXPECT_TRUE(w.main_button()->isEnabled() && w.email_field()->isEnabled());
  }
  // An answer would arrive only some time after the click, so the flag means nothing until there
  // has been time for one.
  settle();
  EXPECT_FALSE(answered) << "the hub was asked";
}

TEST_F(SignInFlow, AddressesInAnyCaseAndScriptPassTheCheck) {
  // Capitals in one address, and letters beyond ASCII on both sides of the @ in the other. A check
  // limited to ASCII or to lower case would refuse them before any request is made.
  for (const char* email : {"ADA@EXAMPLE.COM", "zoë@exämple.org"}) {
    LoginWindow& w = make_window(false);
    w.start();
    w.set_mode(LoginWindow::mode_log_in, true);
    fill(QString(), QString::fromUtf8(email), QStringLiteral("pässwörd"));
    w.main_button()->click();
    // No events are processed between the click and these checks, so the signal, the busy mode and
    // the disabled fields must all come about inside the click itself.
    EXPECT_TRUE(emitted.has("login_started")) << email;
    EXPECT_EQ(LoginWindow::mode_busy, w.mode());
    EXPECT_FALSE(w.email_field()->isEnabled()) << "inputs wait for the answer";
    ASSERT_TRUE(wait_until([&] { return w.mode() != LoginWindow::mode_busy; }));
    EXPECT_EQ(text(vorn::login_texts::status_denied), message()) << "no such account";
  }
}

TEST_F(SignInFlow, EachStatusShowsItsMessageAndMovesTheFocus) {
  // A null text means that the status has no message of its own in that form, and the general one
  // with the number filled in is expected instead: -7 has none in either form, while -211 has one
  // for sign-up only.
  const struct {
    int status;
    const char* log_in;
    const char* sign_up;
    int sign_up_focus;  // 0 name, 1 e-mail, 2 password
  } rows[] = {
      {-2, vorn::login_texts::status_network, vorn::login_texts::status_network, 2},
      {-13, vorn::login_texts::status_service, vorn::login_texts::status_service, 2},
      {-15, vorn::login_texts::status_service, vorn::login_texts::status_service, 2},
      {-14, vorn::login_texts::status_version, vorn::login_texts::status_version, 2},
      {-105, vorn::login_texts::status_expired, nullptr, 2},
      {-210, vorn::login_texts::status_address, vorn::login_texts::status_address, 1},
      {-211, nullptr, vorn::login_texts::status_name, 0},
      {-220, nullptr, vorn::login_texts::status_name, 0},
      {-10005, nullptr, vorn::login_texts::status_name, 0},
      {-888, vorn::login_texts::status_disabled, vorn::login_texts::status_disabled, 2},
      {-10003, vorn::login_texts::status_taken, vorn::login_texts::status_taken, 1},
      {-10101, vorn::login_texts::status_denied, nullptr, 2},
      {-102, nullptr, nullptr, 2},
      {-7, nullptr, nullptr, 2},
  };
  LoginWindow& w = make_window(false);
  w.start();
  fill(QStringLiteral("Ada"), QStringLiteral("ada@example.com"), QStringLiteral("secret"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    const QString other = text(vorn::login_texts::status_other).arg(row.status);
    // For a log-in this status counts as success, so it is left out here and tried after the loop.
    // For a sign-up it is a failure like the others.
    if (row.status != -102) {
      emitted.clear();
      // The result is handed to the slot directly, without a request. The previous row ended on
      // the sign-up tab, so the slot itself has to bring the window back to the log-in tab.
      w.on_login_result(row.status);
      EXPECT_EQ(row.log_in ? text(row.log_in) : other, message());
      // A failed log-in puts the focus on the password whatever the status, so the table needs a
      // focus column for sign-up only.
      EXPECT_EQ(w.password_field(), focused());
      EXPECT_EQ(LoginWindow::mode_log_in, w.mode());
      EXPECT_TRUE(emitted.has("login_failed"));
      // Comparing two booleans checks both directions: the extra signal comes with -888 and must
      // be absent for the other statuses.
      EXPECT_EQ(row.status == -888, emitted.has("status_888_reported"));
    }
    emitted.clear();
    w.on_signup_result(row.status);
    EXPECT_EQ(row.sign_up ? text(row.sign_up) : other, message());
    QWidget* fields[] = {w.full_name_field(), w.email_field(), w.password_field()};
    EXPECT_EQ(fields[row.sign_up_focus], focused());
    EXPECT_EQ(LoginWindow::mode_sign_up, w.mode());
    EXPECT_TRUE(emitted.has("signup_failed"));
    EXPECT_FALSE(emitted.has("signed_up"));
    EXPECT_EQ(row.status == -888, emitted.has("status_888_reported"));
  }
  // After a sign-in, "signed in already" is a success.
  emitted.clear();
  // The number that failed as a sign-up result in the loop has to give "logged_in" here, so the
  // outcome depends on which of the two slots receives it.
  w.on_login_result(-102);
  EXPECT_TRUE(emitted.has("logged_in"));
}

TEST_F(SignInFlow, TheStartPicksTheTabAndSignsInByItselfWithASavedLogin) {
  vorn::SettingsGroup& login = vorn::settings()[vorn::keys::login_group];
  const QString ada = QStringLiteral("ada@example.com");
  // The first four flags are what the start finds, automatic is what the caller allows, and the
  // rest is what must follow. The last three rows repeat saved logins from above with the notice
  // on or automatic sign-in off, and then nothing may start by itself.
  const struct {
    const char* what;
    bool saved_email;
    bool legacy_password;
    bool web_marker;
    bool notice;
    bool automatic;
    int mode;
    bool visible;
    bool signs_in;
    bool web_window;
  } rows[] = {
      {"a new person", false, false, false, false, true, LoginWindow::mode_sign_up, true, false,
       false},
      {"a saved password", true, true, false, false, true, LoginWindow::mode_busy, false, true,
       false},
      {"an address only", true, false, false, false, true, LoginWindow::mode_log_in, true, false,
       false},
      {"a web sign-in", false, false, true, false, true, LoginWindow::mode_log_in, true, false,
       true},
      {"the notice", true, true, false, true, true, LoginWindow::mode_log_in, true, false, false},
      {"signed out", true, true, false, false, false, LoginWindow::mode_log_in, true, false, false},
      {"signed out of a web sign-in", false, false, true, false, false, LoginWindow::mode_log_in,
       true, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // All rows share one settings store, so what a row saved, or its window wrote, must go before
    // the next one sets its own values.
    vorn_test::clear_login_settings();
    if (row.saved_email) login.set(vorn::keys::saved_email, ada);
    if (row.legacy_password) login.set(vorn::keys::legacy_password, QStringLiteral("plain one"));
    if (row.web_marker) login.set(vorn::keys::web_sign_in_marker, 1);
    LoginWindow& w = make_window(true, row.notice);
    // The old password must be gone from the settings as soon as the window is made, before
    // start() runs. The saved-password row still signs in, so the value has to be taken over
    // before it is removed.
    EXPECT_FALSE(login.exists(vorn::keys::legacy_password)) << "the plain value stays nowhere";
    // Has to come before start(), which decides whether to sign in by itself.
    w.set_automatic_login(row.automatic);
    w.start();
    // The keyring answers later, through events, so the mode and the signals are final only after
    // this.
    settle_keyring();
    EXPECT_EQ(row.mode, w.mode());
    EXPECT_EQ(row.signs_in, emitted.has("login_started"));
    EXPECT_EQ(row.web_window, w.web_window() != nullptr);
    if (row.notice) {
      EXPECT_EQ(text(vorn::login_texts::start_notice), message());
    }
    // The page's address is from a range reserved for documentation, where nothing answers, so
    // loading it has to fail and the message must name that address.
    if (row.web_window) {
      ASSERT_TRUE(wait_until([&] { return !message().isEmpty(); }));
      EXPECT_TRUE(message().contains(QLatin1String("192.0.2.1"))) << message().toStdString();
    }
    // Stands after the wait for the failed page on purpose: by then the login window must be
    // showing again.
    EXPECT_EQ(row.visible, w.isVisible());
    // The window stayed hidden while it signed in by itself. Once that fails there has to be
    // something to see, with the reason and the log-in form.
    if (row.signs_in) {
      // No such account: the failed automatic sign-in shows the window.
      ASSERT_TRUE(wait_until([&] { return w.mode() == LoginWindow::mode_log_in; }));
      EXPECT_TRUE(w.isVisible());
      EXPECT_EQ(text(vorn::login_texts::status_denied), message());
    }
  }
}

TEST_F(SignInFlow, SignUpThenLogInWithTheWrongAndTheRightPassword) {
  const QString email = QStringLiteral("zoë@example.com");
  const QString password = QStringLiteral("pässwörd ünd mehr");
  LoginWindow& w = make_window();
  w.start();
  ASSERT_EQ(LoginWindow::mode_sign_up, w.mode());
  fill(QStringLiteral("Zoë Ångström"), email, password);
  QTest::keyClick(&w, Qt::Key_Return);
  EXPECT_TRUE(emitted.has("signup_started"));
  // Waiting for either outcome ends the wait at once when the sign-up fails, and the next line can
  // then show the window's message in place of a bare timeout.
  ASSERT_TRUE(wait_until([&] { return emitted.has("signed_up") || emitted.has("signup_failed"); }));
  ASSERT_TRUE(emitted.has("signed_up")) << message().toStdString();
  EXPECT_EQ(email,
            vorn::settings()[vorn::keys::login_group].get(vorn::keys::saved_email).toString());
  EXPECT_TRUE(wait_until([&] { return hub->loaded(); })) << "the hub loads after a sign-up";

  // A new hub starts without the account that is signed in, so the log-in below is a real one. The
  // next make_window() destroys the first window, and w must not be used after it.
  make_hub();
  LoginWindow& again = make_window(false);
  again.start();
  again.set_mode(LoginWindow::mode_log_in, true);
  fill(QString(), email, QStringLiteral("not it"));
  again.main_button()->click();
  ASSERT_TRUE(wait_until([&] { return emitted.has("login_failed"); }));
  EXPECT_EQ(text(vorn::login_texts::status_denied), message());
  EXPECT_EQ(again.password_field(), focused());
  EXPECT_TRUE(again.main_button()->isEnabled());

  again.password_field()->setText(password);
  // The record still holds "login_failed" from the wrong password. Left there, it would end the
  // wait below before the second answer has arrived.
  emitted.clear();
  again.main_button()->click();
  ASSERT_TRUE(wait_until([&] { return emitted.has("logged_in") || emitted.has("login_failed"); }));
  EXPECT_TRUE(emitted.has("logged_in")) << message().toStdString();
  // Signing in with a password must not leave the marker, since a start that finds it opens the
  // web sign-in window.
  EXPECT_FALSE(settings_have(vorn::keys::web_sign_in_marker));
}

TEST_F(SignInFlow, OnlyAWebSignInWithoutAnAddressAsksForOne) {
  LoginWindow& w = make_window(false);
  w.start();
  // A spent or unknown credential ends the web sign-in with its message.
  w.finish_facebook_login(QStringLiteral("no-such-credential"));
  EXPECT_TRUE(emitted.has("login_started"));
  // Leaving the busy mode is the common end of every outcome here, so the wait fits the refused
  // credential as well as the one that lacks an address.
  ASSERT_TRUE(wait_until([&] { return w.mode() != LoginWindow::mode_busy; }));
  EXPECT_EQ(text(vorn::login_texts::status_expired), message());
  EXPECT_TRUE(w.completion_panel()->isHidden());

  // The provider vouched for no address: the window asks for one.
  const std::string code = control("POST", "/codes", {{"purpose", "credential"}})["code"];
  // "login_started" is still recorded from the refused credential, so the record is emptied before
  // the next attempt.
  emitted.clear();
  w.finish_facebook_login(QString::fromStdString(code));
  ASSERT_TRUE(wait_until([&] { return w.mode() != LoginWindow::mode_busy; }));
  EXPECT_EQ(QString(), message()) << "the completion says what is missing";
  EXPECT_FALSE(w.completion_panel()->isHidden());
  // Its explanation wraps with no word alone on its last line.
  for (const QLabel* label : w.completion_panel()->findChildren<QLabel*>()) {
    const QStringList lines =
        vorn::wrapped_lines(label->text(), label->font(), label->contentsRect().width());
    // One line is fine as it is. With more, the last must contain a space and so at least two
    // words: "pick an|address now" passes, "pick an address|now" does not.
    EXPECT_TRUE(lines.size() == 1 || lines.back().contains(QLatin1Char(' ')))
        << lines.join(QLatin1Char('|')).toStdString();
    // The height the text needs at the label's width must fit the height the layout gave it.
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "a line is cut";
  }
  EXPECT_TRUE(w.password_field()->isHidden());
  EXPECT_TRUE(w.web_button()->isHidden());
  // The address is all that is missing, so the password and the web button are hidden and typing
  // can begin at once.
  EXPECT_EQ(w.email_field(), focused());

  // The address completes it: the same credential, now with an address,
  // opens a new account.
  w.email_field()->setText(QStringLiteral("yves@example.com"));
  emitted.clear();
  w.main_button()->click();
  EXPECT_TRUE(emitted.has("login_started"));
  // The completion starts as a log-in but ends in "signed_up", because the credential had no
  // account yet. Failure is reported under the log-in's name, so that is the other signal to wait
  // for.
  ASSERT_TRUE(wait_until([&] { return emitted.has("signed_up") || emitted.has("login_failed"); }));
  EXPECT_TRUE(emitted.has("signed_up")) << message().toStdString();
  EXPECT_TRUE(settings_have(vorn::keys::web_sign_in_marker));
  // Only the marker stays behind, so the next start takes the web route and does not open the
  // password form with this address filled in.
  EXPECT_FALSE(settings_have(vorn::keys::saved_email));
  // The hub knows the typed address as the person's first, which shows that it reached the service
  // along with the credential.
  EXPECT_EQ(QStringLiteral("yves@example.com"), hub->me().addresses().value(0));
}

TEST_F(SignInFlow, ForgettingTheLoginTakesTheWebCookiesAlongOnlyWhenAsked) {
  const QString folder = vorn::PersistentCookieJar::default_folder();
  {
    // The jar lives in a block of its own, so it is closed before other jars read the same folder.
    vorn::PersistentCookieJar jar(folder);
    QNetworkCookie person("person", "remembered");
    person.setDomain(QStringLiteral("provider.example"));
    person.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    ASSERT_TRUE(jar.insertCookie(person));
  }
  vorn::SettingsGroup& login = vorn::settings()[vorn::keys::login_group];
  // Each call opens a new jar on the folder, so the count is what a later run would find, not what
  // some jar still holds in memory.
  const auto kept_cookies = [&] { return vorn::PersistentCookieJar(folder).cookies().size(); };
  // The order matters: the first pass has to leave the cookie in place, so that the second has one
  // to remove. The other way round the cookie would be gone before the pass that expects it.
  for (bool also_cookies : {false, true}) {
    SCOPED_TRACE(also_cookies);
    // The pass before has cleared both settings, so they are written again; otherwise the checks
    // after the call would pass without it doing anything.
    login.set(vorn::keys::saved_email, QStringLiteral("ada@example.com"));
    login.set(vorn::keys::web_sign_in_marker, 1);
    LoginWindow& w = make_window(false);
    w.clear_saved_login(also_cookies);
    EXPECT_FALSE(settings_have(vorn::keys::saved_email));
    EXPECT_FALSE(settings_have(vorn::keys::web_sign_in_marker));
    EXPECT_EQ(also_cookies ? 0 : 1, kept_cookies());
  }
}

}  // namespace
