/*
 * Runs one web sign-in from the first page to a single report. The constructor fixes the state and
 * the address, then open_view makes the view, whose hooks feed cookies to the jar and pass
 * navigations to on_navigation. That method lets the first page's origin through, takes the answer
 * from the redirect and refuses the rest. The paths that end the sign-in (an answer, a problem at
 * the start, closing the window) share answered_, which keeps a second one from reporting.
 */
#include "vorn-gui-qt/login/web/web_sign_in_window.hh"

#include <ostream>

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/login/texts.hh"
#include "vorn-gui-qt/login/web/persistent_cookie_jar.hh"
#include "vorn-gui-qt/login/web/web_sign_in_redirect.hh"
#include "vorn-gui-qt/login/web/web_view.hh"
#include "vorn-gui-qt/toolkit/meta/meta_object.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/windows/window_place.hh"

VIMO_LOG_COMPONENT("vorn.WebSignInWindow");

namespace vorn {

namespace {

constexpr int window_width = 520;
constexpr int window_height = 640;
// The longest provider error code shown to the person.
constexpr int error_code_length_max = 64;
constexpr int refusal_margin = 8;

// The provider's code for a refusal by the person has a text of its own, and an empty code means
// an answer that named no error. Other codes come from outside, so they are shortened and made
// plain text before they are shown.
QString message_of(const QString& code) {
  if (code == QLatin1String(web_sign_in::error_declined))
    return WebSignInWindow::tr(login_texts::web_declined);
  if (code.isEmpty()) return WebSignInWindow::tr(login_texts::web_unanswered);
  return WebSignInWindow::tr(login_texts::web_failed)
      .arg(plain_text::inline_text(code, error_code_length_max));
}

}  // namespace

WebSignInWindow::WebSignInWindow(const QString& argument, QWidget* parent, bool start,
                                 const QString& login_hint)
    : QMainWindow(parent),
      argument_(argument),
      cookie_jar_(new PersistentCookieJar(PersistentCookieJar::default_folder(), this)) {
  VIMO_LOG(2, "%s: made (opening the page: %s)", *this, start);
  setWindowTitle(tr(login_texts::web_title));
  resize(window_width, window_height);
  // Where the login window opens, over it.
  centre_on_primary_screen(this);
  // Such a window has its jar but no state, address or view, so on_navigation would find no origin
  // to match.
  if (!start) return;
  const QUrl page = web_sign_in::configured_page();
  if (!web_sign_in::acceptable_page(page)) {
    report_later(
        tr(login_texts::web_insecure_page).arg(plain_text::inline_text(page.toDisplayString())));
    return;
  }
  // Both are set before the view loads anything: on_navigation compares the answer's state with
  // state_ and the origin of later pages with address_.
  state_ = web_sign_in::new_state();
  address_ = web_sign_in::page_address(page, argument_, state_, login_hint);
  try {
    open_view();
  } catch (const WebViewError& error) {
    VIMO_ERROR("%s: %s", *this, error.what());
    report_later(tr(login_texts::web_no_view).arg(QString::fromUtf8(error.what())));
  }
}

WebSignInWindow::~WebSignInWindow() {
  VIMO_LOG(2, "%s: going", *this);
  // The hooks hold this window and use its jar, so the view goes while both still exist; the jar
  // is a child and is deleted only later, by the base class.
  view_.reset();
}

void WebSignInWindow::open_view() {
  WebView::Hooks hooks;
  hooks.navigation = [this](const QUrl& url) {
    bool go_on = true;
    guarded("WebSignInWindow::navigation", [&] { go_on = on_navigation(url); });
    return go_on;
  };
  hooks.cookie_added = [this](const QNetworkCookie& cookie) {
    guarded("WebSignInWindow::cookie_added", [&] { cookie_jar_->insertCookie(cookie); });
  };
  hooks.cookie_removed = [this](const QNetworkCookie& cookie) {
    guarded("WebSignInWindow::cookie_removed", [&] { cookie_jar_->deleteCookie(cookie); });
  };
  hooks.load_finished = [this](bool ok) { VIMO_LOG(3, "%s: page loaded (%s)", *this, ok); };
  // The view's own profile keeps nothing on disk, so what the jar read from its file is handed
  // over here.
  view_ = make_web_view(this, hooks, cookie_jar_->persistent_cookies());
  // The window now owns the widget as well. The view holds it by a QPointer, which turns null if
  // the window deletes it first, so it is not deleted twice.
  setCentralWidget(view_->widget());
  view_->load(address_);
}

// Shows the problem in place of the page and reports it from the event loop, since nobody can be
// connected to `failed` while the constructor still runs.
void WebSignInWindow::report_later(const QString& message) {
  problem_ = new QLabel(message, this);
  problem_->setTextFormat(Qt::PlainText);
  problem_->setWordWrap(true);
  problem_->setAlignment(Qt::AlignCenter);
  problem_->setMargin(30);
  setCentralWidget(problem_);
  // With the window as context, the call is dropped if the window is deleted first. If it was
  // closed in the meantime, closeEvent has reported already and answered_ stops a second signal.
  QTimer::singleShot(0, this, [this, message] {
    if (answered_) return;
    answered_ = true;
    Q_EMIT failed(message);
  });
}

bool WebSignInWindow::on_navigation(const QUrl& url) {
  // The query and fragment may hold the token and the state, so they are cut off before the
  // address is logged.
  VIMO_LOG(3, "%s: to %s", *this,
           url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString().toStdString());
  const web_sign_in::Redirect answer = web_sign_in::read_redirect(url, state_);
  if (answer.kind == web_sign_in::Redirect::Kind::none) {
    // Compared with the address first opened, not with the page now shown, so the allowed origin
    // cannot drift from one page to the next.
    if (web_sign_in::same_origin(url, address_)) return true;
    // A page elsewhere (sent there by a redirect, a refresh or a script)
    // could ask for the password under the sign-in's title.
    VIMO_WARNING("%s: a page of another origin refused: %s", *this,
                 url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                     .toString()
                     .toStdString());
    const QString shown =
        url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
            .toDisplayString();
    show_refusal(tr(login_texts::web_foreign_page)
                     .arg(web_sign_in::origin_text(address_), plain_text::inline_text(shown)));
    return false;
  }
  // A further redirect after the answer is still not loaded, but it changes neither the result nor
  // the report.
  if (answered_) return false;
  // Set now rather than when the signal goes out, so closing the window in between does not report
  // a failure too.
  answered_ = true;
  hide();
  // Reported once the view's own call is over: a receiver may delete the
  // window, and with it the view.
  if (answer.kind == web_sign_in::Redirect::Kind::succeeded) {
    // Kept in the window before the signal is queued, so result() already has the token when a
    // receiver runs.
    result_ = answer.value;
    QTimer::singleShot(0, this, [this] { Q_EMIT succeeded(result_); });
  } else {
    const QString message = message_of(answer.value);
    QTimer::singleShot(0, this, [this, message] { Q_EMIT failed(message); });
  }
  return false;
}

QString WebSignInWindow::refusal() const { return refusal_ ? refusal_->text() : QString(); }

void WebSignInWindow::show_refusal(const QString& text) {
  // The label is made at the first refusal and reused after that, so it names the latest page
  // refused. It stays up when the sign-in goes on to pages that are allowed.
  if (refusal_ == nullptr) {
    // Above the page, where the page cannot draw over it.
    refusal_ = new QLabel(this);
    refusal_->setTextFormat(Qt::PlainText);
    refusal_->setWordWrap(true);
    refusal_->setMargin(refusal_margin);
    refusal_->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; }")
                                .arg(styles::css_colour(styles::refusal_ground),
                                     styles::css_colour(styles::refusal_text)));
    setMenuWidget(refusal_);
  }
  refusal_->setText(text);
}

void WebSignInWindow::closeEvent(QCloseEvent* event) {
  VIMO_LOG(3, "%s: closed", *this);
  // Closing after the answer is no failure of the sign-in.
  if (!answered_) {
    // Set before the signal, so a receiver that closes the window again does not cause a second
    // report.
    answered_ = true;
    Q_EMIT failed(tr(login_texts::web_closed));
  }
  QMainWindow::closeEvent(event);
}

void WebSignInWindow::print(std::ostream& out) const { out << "WebSignInWindow(" << this << ")"; }

}  // namespace vorn
