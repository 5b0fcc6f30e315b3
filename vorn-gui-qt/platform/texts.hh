#pragma once
// The platform layer's fixed texts: names it writes for the desktop and
// what it tells the user.
namespace vorn {
namespace platform_texts {

// The autostart entry: its file name in the autostart folder and the texts
// the desktop shows for it.
constexpr const char* autostart_folder = "autostart";
constexpr const char* autostart_file = "tolvane.desktop";
constexpr const char* autostart_name = "Tolvane";
constexpr const char* autostart_comment =
    "Send files and folders to people and to your own devices";

// Why the autostart entry could not be made or removed (%1: the path or
// file, %2: the system's reason).
constexpr const char* autostart_not_utf8 =
    "The program's path %1 cannot be written in a desktop entry: it is not UTF-8 text.";
constexpr const char* autostart_control_character =
    "The program's path %1 cannot be written in a desktop entry: it holds a control character.";
constexpr const char* autostart_not_absolute = "The program's path %1 is not a full path.";
constexpr const char* autostart_write_failed = "Could not write %1: %2";
constexpr const char* autostart_remove_failed = "Could not remove %1: %2";

// Why no picture of the screen can be taken.
constexpr const char* capture_wayland =
    "This desktop (Wayland) does not let programs take pictures of the screen.";
constexpr const char* capture_no_screen = "There is no screen to take a picture of.";

}  // namespace platform_texts
}  // namespace vorn
