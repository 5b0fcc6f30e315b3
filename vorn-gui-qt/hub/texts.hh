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
