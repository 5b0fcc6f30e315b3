// Qt's key codes and modifiers in the X server's terms.
#include <QKeyCombination>

#include <xcb/xcb.h>

#include "vorn-gui-qt/platform/global_shortcut_x11.hh"

namespace vorn {

namespace {

// One table entry: a Qt key code and the X keysym it stands for.
struct KeyRow {
  int key;
  std::uint32_t keysym;
};

// Keys outside Latin-1, by Qt's code.
constexpr KeyRow special_keys[] = {
    {Qt::Key_Escape, 0xff1b},    {Qt::Key_Tab, 0xff09},    {Qt::Key_Backtab, 0xfe20},
    {Qt::Key_Backspace, 0xff08}, {Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff8d},
    {Qt::Key_Insert, 0xff63},    {Qt::Key_Delete, 0xffff}, {Qt::Key_Pause, 0xff13},
    {Qt::Key_Print, 0xff61},     {Qt::Key_SysReq, 0xff15}, {Qt::Key_Home, 0xff50},
    {Qt::Key_End, 0xff57},       {Qt::Key_Left, 0xff51},   {Qt::Key_Up, 0xff52},
    {Qt::Key_Right, 0xff53},     {Qt::Key_Down, 0xff54},   {Qt::Key_PageUp, 0xff55},
    {Qt::Key_PageDown, 0xff56},  {Qt::Key_Menu, 0xff67},   {Qt::Key_Space, 0x0020},
};

// Keys of the numeric keypad (Qt marks them with the keypad modifier).
constexpr KeyRow keypad_keys[] = {
    {Qt::Key_0, 0xffb0},      {Qt::Key_1, 0xffb1},        {Qt::Key_2, 0xffb2},
    {Qt::Key_3, 0xffb3},      {Qt::Key_4, 0xffb4},        {Qt::Key_5, 0xffb5},
    {Qt::Key_6, 0xffb6},      {Qt::Key_7, 0xffb7},        {Qt::Key_8, 0xffb8},
    {Qt::Key_9, 0xffb9},      {Qt::Key_Asterisk, 0xffaa}, {Qt::Key_Plus, 0xffab},
    {Qt::Key_Comma, 0xffac},  {Qt::Key_Minus, 0xffad},    {Qt::Key_Period, 0xffae},
    {Qt::Key_Slash, 0xffaf},  {Qt::Key_Enter, 0xff8d},    {Qt::Key_Home, 0xff95},
    {Qt::Key_Left, 0xff96},   {Qt::Key_Up, 0xff97},       {Qt::Key_Right, 0xff98},
    {Qt::Key_Down, 0xff99},   {Qt::Key_PageUp, 0xff9a},   {Qt::Key_PageDown, 0xff9b},
    {Qt::Key_End, 0xff9c},    {Qt::Key_Clear, 0xff9d},    {Qt::Key_Insert, 0xff9e},
    {Qt::Key_Delete, 0xff9f},
};

// The function keys' keysyms follow one another as Qt's codes do, so an offset replaces a table:
// F5 is 0xffbe + 4, or 0xffc2.
constexpr std::uint32_t keysym_f1 = 0xffbe;

// Tries the tables first and the computed ranges after them. The keypad table has to come first,
// because Qt uses one code for both forms of a key: Home is 0xff95 on the keypad and 0xff50
// elsewhere. A keypad key that is not in its table falls through to the general rules.
std::optional<std::uint32_t> keysym_of(int key, bool keypad) {
  if (keypad)
    for (const KeyRow& row : keypad_keys)
      if (row.key == key) return row.keysym;
  for (const KeyRow& row : special_keys)
    if (row.key == key) return row.keysym;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
    return keysym_f1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
  // Latin-1 keys: Qt's code is the character, X's keysym too; a letter's
  // keysym is its small form.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint32_t>(key - 'A' + 'a');
  // Space is left out because the table above covers it, and 0x7f to 0x9f are control codes with
  // no key of their own. This must follow the letter case, which would otherwise yield capitals.
  if ((key > 0x20 && key < 0x7f) || (key >= 0xa0 && key <= 0xff))
    return static_cast<std::uint32_t>(key);
  return std::nullopt;
}

}  // namespace

// Only the first combination of a multi-step sequence is used. Meta+Shift+S becomes keysym 0x73
// with modifiers 0x41, that is Mod4 (0x40) and Shift (0x01).
std::optional<X11KeyCombination> x11_key_combination(const QKeySequence& sequence) {
  if (sequence.isEmpty()) return std::nullopt;
  QKeyCombination combination = sequence[0];
  Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
  std::optional<std::uint32_t> keysym =
      keysym_of(combination.key(), modifiers.testFlag(Qt::KeypadModifier));
  if (!keysym) return std::nullopt;
  X11KeyCombination out;
  out.keysym = *keysym;
  // The keypad flag gets no bit here; it has done its work in choosing the keysym.
  if (modifiers.testFlag(Qt::ShiftModifier)) out.modifiers |= XCB_MOD_MASK_SHIFT;
  if (modifiers.testFlag(Qt::ControlModifier)) out.modifiers |= XCB_MOD_MASK_CONTROL;
  if (modifiers.testFlag(Qt::AltModifier)) out.modifiers |= XCB_MOD_MASK_1;
  if (modifiers.testFlag(Qt::MetaModifier)) out.modifiers |= XCB_MOD_MASK_4;
  return out;
}

}  // namespace vorn
