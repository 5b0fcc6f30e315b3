// The web view module: the web sign-in window's view on Qt WebEngine, with
// an off-the-record profile (nothing of it reaches the disk) whose cookies
// and navigations go through the window's hooks. Built as a module of its
// own that the window loads when it first opens (login/web/web_view.hh).
#include <QList>
#include <QNetworkCookie>
#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "vorn-gui-qt/login/web/web_view.hh"

namespace {

// Page asks the window about each navigation before it happens.
class Page : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, const vorn::WebView::Hooks& hooks)
      : QWebEnginePage(profile), hooks_(hooks) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    return !hooks_.navigation || hooks_.navigation(url);
  }

  // Pages cannot open windows of their own here.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  vorn::WebView::Hooks hooks_;
};

class EngineView : public vorn::WebView {
 public:
  EngineView(QWidget* parent, const Hooks& hooks, const QList<QNetworkCookie>& cookies)
      : profile_(new QWebEngineProfile()), view_(new QWebEngineView(parent)) {
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineCookieStore* store = profile_->cookieStore();
    if (hooks.cookie_added)
      QObject::connect(store, &QWebEngineCookieStore::cookieAdded, view_, hooks.cookie_added);
    if (hooks.cookie_removed)
      QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, view_, hooks.cookie_removed);
    for (const QNetworkCookie& cookie : cookies) store->setCookie(cookie);
    page_ = new Page(profile_, hooks);
    if (hooks.load_finished)
      QObject::connect(page_, &QWebEnginePage::loadFinished, view_, hooks.load_finished);
    view_->setPage(page_);
  }

  ~EngineView() override {
    // The page goes before its profile, and the view with the page.
    delete view_.data();
    delete page_;
    delete profile_;
  }

  QWidget* widget() override { return view_; }
  void load(const QUrl& address) override { page_->load(address); }

 private:
  QWebEngineProfile* profile_;
  QPointer<QWebEngineView> view_;
  Page* page_ = nullptr;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) vorn::WebView* tolvane_make_web_view(
    QWidget* parent, const vorn::WebView::Hooks& hooks, const QList<QNetworkCookie>& cookies) {
  try {
    return new EngineView(parent, hooks, cookies);
  } catch (...) {
    return nullptr;
  }
}
