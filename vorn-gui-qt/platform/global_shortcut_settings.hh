#pragma once
// Where the two global shortcuts keep their combinations in the settings
// store: the hub registers them from here and the shortcuts page edits the
// same values.

namespace vorn {
namespace shortcut_settings {

/// The settings group of both shortcuts.
constexpr const char* group = "shortcuts";
/// The first shortcut (it opens the screenshot area picker) and its
/// combination when nothing is stored, in QKeySequence's portable text.
constexpr const char* first_key = "screenshot";
constexpr const char* first_default = "Meta+Shift+S";
/// The second shortcut (it opens the send view) and its default.
constexpr const char* second_key = "send";
constexpr const char* second_default = "Meta+Shift+F";

}  // namespace shortcut_settings
}  // namespace vorn
