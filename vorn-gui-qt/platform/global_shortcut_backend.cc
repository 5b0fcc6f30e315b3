/*
 * Picks the backend for the running platform and supplies the one that refuses every grab.
 */
#include "vorn-gui-qt/platform/global_shortcut_backend.hh"

#include <QGuiApplication>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/platform/global_shortcut_x11.hh"

VIMO_LOG_COMPONENT("vorn.GlobalShortcutBackend");

namespace vorn {

GlobalShortcutBackend::~GlobalShortcutBackend() = default;

bool NullShortcutBackend::grab(const QKeySequence& sequence) {
  VIMO_LOG(2, "no global shortcuts on this desktop: %s not grabbed",
           sequence.toString(QKeySequence::PortableText).toStdString());
  return false;
}

void NullShortcutBackend::release() {}

std::unique_ptr<GlobalShortcutBackend> make_global_shortcut_backend() {
  // Desktops with global grabs add their backend here, chosen by
  // QGuiApplication::platformName().
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    if (std::unique_ptr<GlobalShortcutBackend> x11 = X11ShortcutBackend::for_application())
      return x11;
  // Reached on platforms other than xcb, and on xcb when no X connection is available, so the
  // caller gets a usable object either way and need not test for null.
  return std::make_unique<NullShortcutBackend>();
}

}  // namespace vorn
