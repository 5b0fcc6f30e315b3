#pragma once
// Global shortcuts on an X11 desktop: passive key grabs on the root window.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QObject>

#include "vorn-gui-qt/platform/global_shortcut_backend.hh"

struct xcb_connection_t;

namespace vorn {

/// X11KeyCombination is one key combination as the X server names it: a
/// keysym and the core modifier bits (Shift, Control, Mod1 for Alt, Mod4
/// for Super/Meta).
struct X11KeyCombination {
  std::uint32_t keysym = 0;
  std::uint16_t modifiers = 0;
};

/// The X11 form of `sequence`'s first combination; none for an empty
/// sequence or a key with no X keysym in the table.
std::optional<X11KeyCombination> x11_key_combination(const QKeySequence& sequence);

/// X11ShortcutBackend grabs a key combination on the X server's root
/// window, so the server sends its presses to this client whatever window
/// has the focus. The grab is made for the combination with every state of
/// Caps Lock and Num Lock, so the shortcut works with either lock on. A
/// combination another client holds already is refused (the server answers
/// BadAccess) and nothing stays grabbed.
///
/// Presses arrive through the application's native event filter; the
/// activation function runs from the event loop after the press, not
/// inside the X event's handling. Interface thread only.
class X11ShortcutBackend : public GlobalShortcutBackend, public QAbstractNativeEventFilter {
 public:
  /// Over the X connection of the running Qt application; null when it
  /// does not run on X11.
  static std::unique_ptr<X11ShortcutBackend> for_application();
  /// Over `connection` (not owned, outliving the backend), grabbing on the
  /// root window of the connection's default screen.
  explicit X11ShortcutBackend(xcb_connection_t* connection);
  ~X11ShortcutBackend() override;
  X11ShortcutBackend(const X11ShortcutBackend&) = delete;
  X11ShortcutBackend& operator=(const X11ShortcutBackend&) = delete;

  bool grab(const QKeySequence& sequence) override;
  void release() override;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  struct Grab {
    std::uint8_t keycode;
    std::uint16_t modifiers;
  };
  // The lock modifiers' bits: Caps Lock's, and Num Lock's as the server's
  // modifier map has it.
  std::vector<std::uint16_t> lock_variants() const;
  void ungrab_all();

  xcb_connection_t* connection_;
  std::uint32_t root_;
  std::uint16_t num_lock_mask_;
  std::vector<std::uint8_t> keycodes_;
  std::uint16_t modifiers_ = 0;
  std::vector<Grab> grabs_;
  // Context of the activations queued for the event loop: they go with
  // the backend.
  QObject context_;
};

}  // namespace vorn
