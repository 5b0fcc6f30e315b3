#pragma once
// The web view of the web sign-in window. It lives in a module of its own
// (login/web/web_view/, on Qt WebEngine) that is loaded only when a web sign-in
// window opens, so a start of the client does not load the browser engine.
#include <functional>
#include <memory>

#include <QList>
#include <QNetworkCookie>
#include <QUrl>

#include "vimo/core/exception.hh"

class QWidget;

namespace vorn {

/// WebView shows web pages in a widget of the window, with a browser
/// profile that keeps nothing on disk: its cookies come from and go to the
/// hooks, and every navigation is asked about first.
class WebView {
 public:
  /// What the view tells its window; each runs on the interface thread.
  struct Hooks {
    /// Asked before each navigation; false stops it (the redirect of a
    /// sign-in is read here, never loaded).
    std::function<bool(const QUrl&)> navigation;
    std::function<void(const QNetworkCookie&)> cookie_added;
    std::function<void(const QNetworkCookie&)> cookie_removed;
    /// A page finished loading (or failed to).
    std::function<void(bool ok)> load_finished;
  };

  virtual ~WebView() = default;
  /// The view's widget, a child of the window given at creation.
  virtual QWidget* widget() = 0;
  virtual void load(const QUrl& address) = 0;
};

/// WebViewError: the module cannot be loaded or made no view.
class WebViewError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// A new view in `parent` with `cookies` already set. Loads the module
/// once, from the program's folder (else the folder the build installs it
/// in); raises WebViewError when it cannot.
std::unique_ptr<WebView> make_web_view(QWidget* parent, const WebView::Hooks& hooks,
                                       const QList<QNetworkCookie>& cookies);

/// The module's entry point: a view the caller owns.
using MakeWebView = WebView* (*)(QWidget* parent, const WebView::Hooks& hooks,
                                 const QList<QNetworkCookie>& cookies);

}  // namespace vorn
