/*
 * Keeps one key combination and an on/off state in step with a backend that does the actual
 * grabbing. Presses travel back through a function handed to the backend, which emits the signal.
 */
#include "vorn-gui-qt/platform/global_shortcut.hh"

#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.GlobalShortcut");

namespace vorn {

GlobalShortcut::GlobalShortcut(QObject* parent)
    : GlobalShortcut(make_global_shortcut_backend(), parent) {}

GlobalShortcut::GlobalShortcut(std::unique_ptr<GlobalShortcutBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {
  VIMO_ASSERT(backend_ != nullptr);
  backend_->set_activation([this] {
    // A backend may deliver a press from the event loop, after the shortcut was disabled, so the
    // state is checked again here.
    if (enabled_) Q_EMIT activated();
  });
}

GlobalShortcut::~GlobalShortcut() {
  if (grabbed_) backend_->release();
}

bool GlobalShortcut::set_key_sequence(const QKeySequence& sequence) {
  sequence_ = sequence;
  bool taken = backend_->grab(sequence);
  VIMO_LOG(2, "grab of %s: %s", sequence.toString(QKeySequence::PortableText).toStdString(),
           taken ? "taken" : "refused");
  // A disabled shortcut asks the desktop only whether it would take the
  // combination, and leaves the keys to the focused window meanwhile.
  if (taken && !enabled_) backend_->release();
  // After a refusal sequence_ still holds the refused combination, and enabling the shortcut later
  // tries it again.
  grabbed_ = taken && enabled_;
  return taken;
}

void GlobalShortcut::set_enabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  VIMO_LOG(3, "%s", enabled ? "enabled" : "disabled");
  if (!enabled) {
    if (grabbed_) backend_->release();
    grabbed_ = false;
  } else if (!sequence_.isEmpty()) {
    // A refusal here shows only in is_grabbed().
    grabbed_ = backend_->grab(sequence_);
  }
}

}  // namespace vorn
