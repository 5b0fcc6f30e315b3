#pragma once
// The texts of the settings window, its pages and dialogs, and of the
// screenshot area picker. Shown texts go through tr in the context of the
// class that shows them.
namespace vorn {
namespace settings_texts {

// The window and its tabs.
constexpr const char* window_title = "Tolvane settings";
constexpr const char* general_tab = "General";
constexpr const char* profile_tab = "Profile";
constexpr const char* shortcuts_tab = "Shortcut keys";

// The links the pages show (the visible texts; the targets are the
// service's web pages).
constexpr const char* account_link = "Manage your account online";
constexpr const char* web_page_link = "Open your Tolvane web page";
// %1: the links' colour, %2: the target, %3: the visible text.
constexpr const char* link_markup =
    "<a href=\"%2\" style=\"color:%1;text-decoration:none;\">%3</a>";

// The general page.
constexpr const char* general_title = "General";
constexpr const char* start_at_login_caption = "Start at login";
constexpr const char* download_caption = "Download folder";
constexpr const char* change_folder_button = "Change";
constexpr const char* device_caption = "Device name";
constexpr const char* introduction_question = "New to Tolvane, or want to see what it does again?";
/// The clickable part, in the links' colour.
constexpr const char* introduction_action = "Show the introduction.";
/// %1: the links' colour, %2: the question, %3: the action.
constexpr const char* introduction_markup = "%2 <span style=\"color:%1;\">%3</span>";
constexpr const char* directory_dialog_title =
    "Choose the folder where Tolvane saves received files";
constexpr const char* directory_refused = "Tolvane cannot save received files in %1.";
constexpr const char* start_at_login_failed = "Start at login could not be changed: %1";
constexpr const char* device_renamed = "This device is now called \"%1\".";
constexpr const char* device_rename_refused = "This device keeps its name: %1";
// The web page the general page links to.
constexpr const char* general_web_page = "/";

// The profile page.
constexpr const char* profile_title = "Profile";
constexpr const char* picture_caption = "Picture";
constexpr const char* name_caption = "Name";
constexpr const char* handle_caption = "Handle";
constexpr const char* address_caption = "E-mail";
constexpr const char* password_caption = "Password";
constexpr const char* change_button = "Change";
constexpr const char* address_note = "Your address cannot be changed here.";
constexpr const char* picture_dialog_title = "Choose a picture for your profile";
constexpr const char* picture_filter = "Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.webp)";
constexpr const char* picture_unreadable = "%1 is not a picture Tolvane can read.";
constexpr const char* picture_refused = "Your picture could not be changed; try again later.";
constexpr const char* name_empty = "Your name cannot be empty.";
constexpr const char* handle_empty = "Your handle cannot be empty.";
constexpr const char* name_refused = "Your name was not changed: %1";
constexpr const char* handle_refused = "Your handle was not changed: %1";
constexpr const char* not_signed_in = "Sign in to change your profile.";

// Why the engine refused a change (%1: the engine's status).
constexpr const char* reason_network = "the service could not be reached.";
constexpr const char* reason_handle_taken = "someone else has that handle.";
constexpr const char* reason_not_signed_in = "you are not signed in.";
constexpr const char* reason_name_refused = "the service does not accept that name.";
constexpr const char* reason_other = "the service refused it (error %1).";

// The password dialog.
constexpr const char* password_title = "Change your password";
constexpr const char* password_explanation =
    "Type the password you use now, then the new one. Next time you sign in, use the new password.";
constexpr const char* current_password_caption = "Current password";
constexpr const char* new_password_caption = "New password";
constexpr const char* confirm_button = "Confirm";
constexpr const char* current_password_missing = "Type your current password.";
constexpr const char* new_password_missing = "Type the new password.";
constexpr const char* password_wrong = "Wrong password.";
constexpr const char* password_not_accepted = "The new password cannot be used: try another.";
constexpr const char* password_failed = "Not changed (error %1).";

// The shortcuts page.
constexpr const char* shortcuts_title = "Shortcut keys";
constexpr const char* first_shortcut_caption = "Screenshot";
constexpr const char* second_shortcut_caption = "Send files";
constexpr const char* shortcut_taken_by_other =
    "This combination is already used by the other Tolvane shortcut. Choose another one; the "
    "previous one stays.";
constexpr const char* shortcut_needs_modifier = "A shortcut needs Ctrl, Alt, Shift or Super.";
// %1: the combination.
constexpr const char* shortcut_refused =
    "%1 could not be registered: another program may use it. The previous combination stays.";
constexpr const char* shortcut_not_registered =
    "%1 does not work now: another program may use it, or this desktop has no global shortcuts. "
    "Press another combination.";

// The screenshot area picker.
constexpr const char* picker_hint = "Drag over the area to send. Esc cancels.";
// %1: the width, %2: the height in pixels.
constexpr const char* picker_size = "%1 × %2 pixels";
constexpr const char* picker_marker = "+";
// The file a picked area is saved as (QDateTime format).
constexpr const char* picker_file_pattern = "'Screenshot' yyyy-MM-dd 'at' HH.mm.ss'.png'";

}  // namespace settings_texts
}  // namespace vorn
