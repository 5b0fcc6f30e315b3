#include "vorn-gui-qt/platform/global_shortcut_backend.hh"

#include "vimo/log.hh"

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
  return std::make_unique<NullShortcutBackend>();
}

}  // namespace vorn
