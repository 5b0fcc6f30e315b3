#pragma once
// The window of the web sign-in: the identity provider's page in a web
// view.
#include <memory>

#include <QMainWindow>
#include <QString>
#include <QUrl>

#include "vimo/core/printable.hh"

class QLabel;

namespace vorn {

class PersistentCookieJar;
class WebView;

/// WebSignInWindow shows the identity provider's sign-in page and watches
/// every navigation for the redirect that carries the provider's answer:
/// the token (`succeeded`) or an error (`failed`). The redirect itself is
/// never loaded. The page's persistent cookies are kept between runs in
/// the jar's private file, so the provider knows the person again.
///
///     auto* window = new WebSignInWindow(State::facebook_login_url(), this, true, email);
///     connect(window, &WebSignInWindow::succeeded, this, &Login::finish_web_sign_in);
///     window->show();
///
/// The browser engine is loaded when the first window with `start` set is
/// made; a window made with `start` false only holds the cookie jar. A
/// window reports once: after an answer, or when it is closed before one.
/// Interface thread only.
class WebSignInWindow : public QMainWindow, public vimo::Printable {
  Q_OBJECT

 public:
  /// `argument`: the client's id at the provider, placed into the page
  /// address with a fresh state value and `login_hint`. Problems (a page
  /// that is not https, a browser engine that does not load) are reported
  /// through `failed` once the event loop runs, so a caller connected
  /// right after construction hears of them.
  WebSignInWindow(const QString& argument, QWidget* parent, bool start,
                  const QString& login_hint = QString());
  ~WebSignInWindow() override;
  WebSignInWindow(const WebSignInWindow&) = delete;
  WebSignInWindow& operator=(const WebSignInWindow&) = delete;

  /// The token of the last success (kept for a completion that needs it
  /// again), empty before.
  const QString& result() const { return result_; }
  PersistentCookieJar* cookie_jar() const { return cookie_jar_; }
  /// The address the window opened; empty for a window without `start`.
  const QUrl& address() const { return address_; }

  void print(std::ostream& out) const override;

 Q_SIGNALS:
  void succeeded(const QString& value);
  void failed(const QString& message);

 public Q_SLOTS:
  /// Why the last page the window refused was not shown (empty while none
  /// was refused); a line above the page says it.
  QString refusal() const;

  /// What the view asks before each navigation: false for the redirect
  /// (whose answer is then reported) and for any page of another origin
  /// than the first page's (which the window then names), true for the
  /// service's own pages.
  bool on_navigation(const QUrl& url);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void report_later(const QString& message);
  void show_refusal(const QString& text);
  void open_view();

  QString argument_;
  QString result_;
  QString state_;
  QUrl address_;
  bool answered_ = false;
  PersistentCookieJar* cookie_jar_;
  QLabel* problem_ = nullptr;
  QLabel* refusal_ = nullptr;
  std::unique_ptr<WebView> view_;
};

}  // namespace vorn
