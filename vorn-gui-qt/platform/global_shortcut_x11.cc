/*
 * Turns a key sequence into passive grabs on the X root window and key press events back into
 * activations. A grab resolves the keysym to the keyboard's keycodes and requests each of them
 * once per lock state; only when all succeed are the keycodes stored, which is what makes the
 * event filter start matching. Releasing clears them, and the filter then lets everything through.
 */
#include "vorn-gui-qt/platform/global_shortcut_x11.hh"

#include <cstdlib>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QTimer>

#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.X11ShortcutBackend");

namespace vorn {

namespace {

constexpr std::uint32_t keysym_num_lock = 0xff7f;
// The modifier bits a combination may name; the others (the locks, the
// pointer buttons, Mod2, Mod3, Mod5) do not tell combinations apart.
constexpr std::uint16_t combination_bits =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// What xcb hands out with malloc.
struct FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <class T>
using Malloced = std::unique_ptr<T, FreeDeleter>;

struct KeySymbols {
  explicit KeySymbols(xcb_connection_t* connection) : symbols(xcb_key_symbols_alloc(connection)) {}
  ~KeySymbols() {
    if (symbols != nullptr) xcb_key_symbols_free(symbols);
  }
  KeySymbols(const KeySymbols&) = delete;
  KeySymbols& operator=(const KeySymbols&) = delete;

  // Every keycode that produces `keysym` at some level.
  std::vector<std::uint8_t> keycodes(std::uint32_t keysym) const {
    std::vector<std::uint8_t> out;
    // A failed allocation looks like a keyboard without the key, which grab() reports as a
    // refusal.
    if (symbols == nullptr) return out;
    Malloced<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
    for (xcb_keycode_t* code = codes.get(); code != nullptr && *code != XCB_NO_SYMBOL; ++code)
      out.push_back(*code);
    return out;
  }

  xcb_key_symbols_t* symbols;
};

std::uint32_t root_of(xcb_connection_t* connection) {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  VIMO_ASSERT_MSG(screens.rem > 0, "the X server names no screen");
  return screens.data->root;
}

// Searches the server's modifier map, eight rows of keycodes, for a key that produces Num Lock. A
// match in row 4 gives 1 << 4, or 0x10. Zero means that no modifier carries it or that the map
// could not be read.
std::uint16_t find_num_lock_mask(xcb_connection_t* connection) {
  Malloced<xcb_get_modifier_mapping_reply_t> map(
      xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
  if (!map) return 0;
  std::vector<std::uint8_t> num_lock = KeySymbols(connection).keycodes(keysym_num_lock);
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
  const int per_modifier = map->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier)
    for (int i = 0; i < per_modifier; ++i) {
      xcb_keycode_t code = codes[modifier * per_modifier + i];
      // Unused places in a row hold keycode 0, which must not count as a match.
      for (std::uint8_t wanted : num_lock)
        if (code != 0 && code == wanted) return static_cast<std::uint16_t>(1u << modifier);
    }
  return 0;
}

}  // namespace

std::unique_ptr<X11ShortcutBackend> X11ShortcutBackend::for_application() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
  return std::make_unique<X11ShortcutBackend>(x11->connection());
}

// The Num Lock bit is looked up once, here, and serves every later grab.
X11ShortcutBackend::X11ShortcutBackend(xcb_connection_t* connection)
    : connection_(connection),
      root_(root_of(connection)),
      num_lock_mask_(find_num_lock_mask(connection)) {
  VIMO_LOG(3, "grabs on root window %s; Num Lock is modifier bit %s", root_, num_lock_mask_);
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    dispatcher->installNativeEventFilter(this);
}

X11ShortcutBackend::~X11ShortcutBackend() {
  ungrab_all();
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    dispatcher->removeNativeEventFilter(this);
}

// X matches a grab's modifiers exactly, so each lock state needs its own grab. With Num Lock at
// 0x10 the variants are 0, 0x02, 0x10 and 0x12; for Meta+Shift (0x41) this makes 0x41, 0x43, 0x51
// and 0x53.
std::vector<std::uint16_t> X11ShortcutBackend::lock_variants() const {
  std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
  if (num_lock_mask_ != 0) {
    variants.push_back(num_lock_mask_);
    variants.push_back(static_cast<std::uint16_t>(num_lock_mask_ | XCB_MOD_MASK_LOCK));
  }
  return variants;
}

bool X11ShortcutBackend::grab(const QKeySequence& sequence) {
  // The old combination goes first, so after a failed call nothing is grabbed, not even the
  // previous keys.
  ungrab_all();
  std::optional<X11KeyCombination> combination = x11_key_combination(sequence);
  const std::string shown = sequence.toString(QKeySequence::PortableText).toStdString();
  if (!combination) {
    VIMO_LOG(2, "%s has no X11 form: not grabbed", shown);
    return false;
  }
  std::vector<std::uint8_t> keycodes = KeySymbols(connection_).keycodes(combination->keysym);
  if (keycodes.empty()) {
    VIMO_LOG(2, "no key of this keyboard gives %s: not grabbed", shown);
    return false;
  }
  // Every grab is checked: another client's grab of the same keys answers
  // BadAccess, and then none of ours stays.
  std::vector<std::pair<Grab, xcb_void_cookie_t>> requests;
  // All requests are sent before the first answer is awaited. Two keycodes with four lock variants
  // make eight grabs.
  for (std::uint8_t keycode : keycodes)
    for (std::uint16_t locks : lock_variants()) {
      Grab grab{keycode, static_cast<std::uint16_t>(combination->modifiers | locks)};
      requests.emplace_back(grab,
                            xcb_grab_key_checked(connection_, 1, root_, grab.modifiers, keycode,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
  bool refused = false;
  for (auto& [grab, cookie] : requests) {
    // A null result means that the server accepted the grab.
    Malloced<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
    if (error) {
      refused = true;
      VIMO_LOG(3, "key %s with modifiers %s: X error %s", static_cast<int>(grab.keycode),
               grab.modifiers, static_cast<int>(error->error_code));
    } else {
      // Only accepted grabs are recorded, so the ungrab after a partial refusal undoes exactly
      // those.
      grabs_.push_back(grab);
    }
  }
  if (refused) {
    VIMO_LOG(2, "%s is held by another program: not grabbed", shown);
    ungrab_all();
    return false;
  }
  keycodes_ = keycodes;
  modifiers_ = combination->modifiers;
  VIMO_LOG(3, "%s grabbed (%s keys)", shown, keycodes.size());
  return true;
}

void X11ShortcutBackend::release() { ungrab_all(); }

// Safe to call with nothing grabbed. modifiers_ may keep its old value, because the filter does
// not look at it while keycodes_ is empty.
void X11ShortcutBackend::ungrab_all() {
  for (const Grab& grab : grabs_) xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers);
  // xcb buffers requests; without the flush the keys could stay taken until something else is
  // sent.
  if (!grabs_.empty()) xcb_flush(connection_);
  grabs_.clear();
  keycodes_.clear();
}

bool X11ShortcutBackend::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (keycodes_.empty() || type != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The top bit only marks events sent by another client, so it is masked off before the type is
  // compared.
  if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
  auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
  // The state also carries locks and pointer buttons. With Num Lock on, Meta+Shift arrives as
  // 0x51, and masking with 0x4d leaves the 0x41 that was stored.
  if (press->root != root_ || (press->state & combination_bits) != modifiers_) return false;
  bool ours = false;
  for (std::uint8_t keycode : keycodes_) ours = ours || keycode == press->detail;
  if (!ours) return false;
  VIMO_LOG(3, "pressed: key %s, state %s", static_cast<int>(press->detail), press->state);
  // Tying the call to context_ drops a queued activation when the backend is destroyed first, so
  // the captured pointer is not used after that.
  QTimer::singleShot(0, &context_, [this] { activate(); });
  // True keeps Qt from handling the press as ordinary input as well.
  return true;
}

}  // namespace vorn
