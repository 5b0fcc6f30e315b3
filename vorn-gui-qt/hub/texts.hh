#pragma once
// The hub's fixed texts: what the user reads (marked for translation under
// the context "vorn::State"), the built-in addresses of the deployment, and
// the environment variable of test builds.
#include <QtGlobal>

namespace vorn {
namespace hub_texts {

/// The translation context of the texts below.
constexpr const char* context = "vorn::State";

// Notifications.
constexpr const char* notice_title = QT_TRANSLATE_NOOP("vorn::State", "Tolvane");
/// %1: the folder.
constexpr const char* folder_not_opened = QT_TRANSLATE_NOOP(
    "vorn::State",
    "The folder “%1” could not be opened: no program here opens folders (xdg-open).");
/// %1: the page's address.
constexpr const char* page_not_opened = QT_TRANSLATE_NOOP(
    "vorn::State", "The page %1 could not be opened: no web browser answered (xdg-open).");
/// %1: how many incoming transfers wait for the user.
constexpr const char* pending_summary =
    QT_TRANSLATE_NOOP("vorn::State", "%1 transfers are waiting for you");
/// %1: the user's full name.
constexpr const char* user_event = QT_TRANSLATE_NOOP("vorn::State", "%1 has a new profile");
/// %1: the rising or falling word, %2: the new level.
constexpr const char* level_changed =
    QT_TRANSLATE_NOOP("vorn::State", "Your account level went %1 to %2");
constexpr const char* level_rising = QT_TRANSLATE_NOOP("vorn::State", "up");
constexpr const char* level_falling = QT_TRANSLATE_NOOP("vorn::State", "down");
/// One of the engine's files could not be used and was moved aside; %1:
/// where it stood, %2: where it is kept.
constexpr const char* set_aside_one =
    QT_TRANSLATE_NOOP("vorn::State", "Tolvane could not use %1 and moved it aside to %2.");
/// The same, kept beside itself; %1: its name, %2: its folder, %3: the
/// name it is kept under.
constexpr const char* set_aside_one_beside = QT_TRANSLATE_NOOP(
    "vorn::State", "Tolvane could not use %1 in %2 and moved it aside to %3 beside it.");
/// %1: how many files; one line per file follows, files kept beside
/// themselves by name under their folder's line.
constexpr const char* set_aside_many =
    QT_TRANSLATE_NOOP("vorn::State", "Tolvane could not use %1 of its files and moved them aside:");
/// One line of the list: %1 where it stood, %2 where it is kept.
constexpr const char* set_aside_line = QT_TRANSLATE_NOOP("vorn::State", "%1 → %2");
/// The line over the names of one folder's files; %1: the folder.
constexpr const char* set_aside_folder = QT_TRANSLATE_NOOP("vorn::State", "In %1:");
/// After the listed lines; %1: how many more.
constexpr const char* set_aside_more =
    QT_TRANSLATE_NOOP("vorn::State", "and %1 more (the log names them all)");
/// The message of `disconnected_with_notice`.
constexpr const char* connection_lost = QT_TRANSLATE_NOOP("vorn::State", "Connection lost");

/// Full name and handle of a user the engine cannot tell about.
constexpr const char* unknown_user = QT_TRANSLATE_NOOP("vorn::State", "Unknown user");

// Device names: a device whose name looks generated is called by its
// system, after this prefix.
constexpr const char* device_name_prefix = QT_TRANSLATE_NOOP("vorn::State", "My ");

// Built-in addresses of the deployment: the embedded default service.
/// Host (and port) of link addresses when the account names none.
constexpr const char* default_link_host = "127.0.0.1:8470";
/// Link address from the host and the link's key: exactly two `%s` and no
/// other `%`.
constexpr const char* default_link_template = "http://%s/l/%s";
/// The service's web pages; a page name is appended as the last path part.
constexpr const char* web_page_base = "http://127.0.0.1:8470/";

/// Test builds only: replaces the e-mail address sent with a web sign-in.
constexpr const char* env_web_sign_in_email = "TOLVANE_WEB_SIGN_IN_EMAIL";

}  // namespace hub_texts
}  // namespace vorn
