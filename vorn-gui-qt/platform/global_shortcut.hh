#pragma once
// A key combination that works system-wide.
#include <memory>

#include <QKeySequence>
#include <QObject>

#include "vorn-gui-qt/platform/global_shortcut_backend.hh"

namespace vorn {

/// GlobalShortcut is a key combination that triggers `activated` while any
/// program has the keyboard focus. The desktop decides whether it can grab
/// the combination: `set_key_sequence` says whether it did. A disabled
/// shortcut releases its grab (so the combination reaches the focused
/// window again) and grabs it anew when enabled.
///
///     GlobalShortcut shortcut(parent);
///     QObject::connect(&shortcut, &GlobalShortcut::activated, panel, &Panel::open);
///     if (!shortcut.set_key_sequence(QKeySequence(QStringLiteral("Meta+Shift+F")))) warn();
///
/// Interface thread only.
class GlobalShortcut : public QObject {
  Q_OBJECT

 public:
  /// A shortcut over the backend of the running platform.
  explicit GlobalShortcut(QObject* parent = nullptr);
  /// A shortcut over `backend` (not null).
  GlobalShortcut(std::unique_ptr<GlobalShortcutBackend> backend, QObject* parent);
  ~GlobalShortcut() override;
  GlobalShortcut(const GlobalShortcut&) = delete;
  GlobalShortcut& operator=(const GlobalShortcut&) = delete;

  /// Makes `sequence` the shortcut's combination and grabs it in place of
  /// the previous one; true when the desktop took it. A disabled shortcut
  /// releases the grab again at once (it only learns whether the desktop
  /// takes the combination) and grabs it when it is enabled.
  bool set_key_sequence(const QKeySequence& sequence);
  /// The combination last given to `set_key_sequence`.
  QKeySequence key_sequence() const { return sequence_; }
  /// Whether the desktop holds the combination for this shortcut now.
  bool is_grabbed() const { return grabbed_; }

  void set_enabled(bool enabled);
  bool is_enabled() const { return enabled_; }

 Q_SIGNALS:
  /// The combination was pressed while the shortcut was enabled.
  void activated();

 private:
  std::unique_ptr<GlobalShortcutBackend> backend_;
  QKeySequence sequence_;
  bool enabled_ = true;
  bool grabbed_ = false;
};

}  // namespace vorn
