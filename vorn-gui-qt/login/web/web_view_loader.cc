// Loads the web view's module on first use and keeps it for the rest of
// the run (the browser engine is never unloaded).
#include <dlfcn.h>

#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QStringList>
#include <QSurfaceFormat>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/login/texts.hh"
#include "vorn-gui-qt/login/web/web_view.hh"

VIMO_LOG_COMPONENT("vorn.web_view_loader");

#ifndef TOLVANE_MODULE_DIR
#error "the build names the folder the web view module is installed in (TOLVANE_MODULE_DIR)"
#endif

// Qt Gui's own entry (exported; its header is private): the context every
// context made afterwards shares with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace vorn {

namespace {

// The browser engine draws through contexts shared with the application's
// one; it looks for that context when its library loads. Made here, before
// the module loads, rather than with the application (Qt's way, asked for
// before the application exists), a start that shows no web view never
// loads the GL driver.
void share_graphics_contexts() {
  if (QOpenGLContext::globalShareContext() != nullptr) return;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  static QOpenGLContext* shared = nullptr;
  shared = new QOpenGLContext;
  shared->setFormat(QSurfaceFormat::defaultFormat());
  if (!shared->create()) VIMO_WARNING("no shared graphics context: the web view may stay blank");
  qt_gl_set_global_share_context(shared);
  qAddPostRoutine([] {
    qt_gl_set_global_share_context(nullptr);
    delete std::exchange(shared, nullptr);
  });
}

MakeWebView load_module() {
  share_graphics_contexts();
  // Only the program's own folder and the installed one: never a folder
  // the environment names.
  const QStringList folders{QCoreApplication::applicationDirPath(),
                            QString::fromUtf8(TOLVANE_MODULE_DIR)};
  QStringList tried;
  for (const QString& folder : folders) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(web_sign_in::view_module));
    if (!QFileInfo(path).isFile()) {
      tried.append(path);
      continue;
    }
    VIMO_LOG(2, "loading the web view from %s", path.toStdString());
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = ::dlerror();
      throw WebViewError(std::string("the web view module does not load: ") +
                         (error != nullptr ? error : "unknown error"));
    }
    void* entry = ::dlsym(handle, web_sign_in::view_entry);
    if (entry == nullptr)
      throw WebViewError(std::string("the web view module has no ") + web_sign_in::view_entry);
    return reinterpret_cast<MakeWebView>(entry);
  }
  throw WebViewError("the web view module is missing: " +
                     tried.join(QStringLiteral(", ")).toStdString());
}

}  // namespace

std::unique_ptr<WebView> make_web_view(QWidget* parent, const WebView::Hooks& hooks,
                                       const QList<QNetworkCookie>& cookies) {
  static MakeWebView make = nullptr;
  if (make == nullptr) make = load_module();
  std::unique_ptr<WebView> view(make(parent, hooks, cookies));
  if (!view) throw WebViewError("the web view module made no view");
  return view;
}

}  // namespace vorn
