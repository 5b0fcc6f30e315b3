#pragma once
// The system side of a global shortcut: what grabs a key combination on
// one kind of desktop.
#include <functional>
#include <memory>

#include <QKeySequence>

namespace vorn {

/// GlobalShortcutBackend is the part of a vorn::GlobalShortcut that talks
/// to the desktop: it grabs one key combination system-wide and calls its
/// activation function whenever the combination is pressed.
///
/// Interface thread only; the activation function runs on that thread too.
class GlobalShortcutBackend {
 public:
  virtual ~GlobalShortcutBackend();

  /// Grabs the first combination of `sequence` system-wide in place of the
  /// one grabbed before (which is released first); true when the desktop
  /// took it. False for an empty sequence, which grabs nothing.
  virtual bool grab(const QKeySequence& sequence) = 0;
  /// Releases the grab, if any.
  virtual void release() = 0;

  /// The function run on every press of the grabbed combination.
  void set_activation(std::function<void()> activation) { activation_ = std::move(activation); }

 protected:
  /// Runs the activation function (nothing when none is set).
  void activate() const {
    if (activation_) activation_();
  }

 private:
  std::function<void()> activation_;
};

/// NullShortcutBackend stands where the desktop offers no global grabs
/// (Wayland, the offscreen platform): every grab fails.
class NullShortcutBackend : public GlobalShortcutBackend {
 public:
  bool grab(const QKeySequence& sequence) override;
  void release() override;
};

/// The backend for the platform the application runs on. Caller owns the
/// result.
std::unique_ptr<GlobalShortcutBackend> make_global_shortcut_backend();

}  // namespace vorn
