#pragma once
// The names of the settings store: its file and every group and key that
// the interface keeps there. Stored settings are found by these names, so
// they never change between versions. Nothing secret is kept in the store.
#include <QString>

namespace vorn {
namespace keys {

// The store's file is $XDG_CONFIG_HOME/<organisation>/<application>.ini.
inline const QString organisation = QStringLiteral("tolvane.io");
inline const QString application = QStringLiteral("Tolvane");

// The introduction: set once the user went through it.
inline const QString onboarding_group = QStringLiteral("onboarding");
inline const QString onboarding_seen = QStringLiteral("seen");
inline const QString onboarding_done = QStringLiteral("passed");

// The model hub: the download directory it hands the engine at start.
inline const QString engine_group = QStringLiteral("engine");
inline const QString download_directory = QStringLiteral("download_folder");

// The two global shortcuts, in QKeySequence's portable text: the first
// opens the screenshot area picker, the second the send view. The hub
// registers the stored combination (or the default) and the shortcuts page
// edits the same keys.
inline const QString shortcut_group = QStringLiteral("shortcuts");
inline const QString first_shortcut = QStringLiteral("screenshot");
inline const QString first_shortcut_default = QStringLiteral("Meta+Shift+S");
inline const QString second_shortcut = QStringLiteral("send");
inline const QString second_shortcut_default = QStringLiteral("Meta+Shift+F");

// Start at login: the general page keeps this marker while the autostart
// entry is on; the entry itself (platform/autostart.hh) is what the page
// shows.
inline const QString start_group = QStringLiteral("startup");
inline const QString start_key = QStringLiteral("login");
inline const QString start_marker = QStringLiteral("on");

// The screenshot area picker: it shows its magnifier while the key exists.
inline const QString magnifier_group = QStringLiteral("screenshot");
inline const QString magnifier_key = QStringLiteral("zoom");

// The login window's saved login: the address of the last successful
// sign-in and the marker of a web sign-in. The password itself is in the
// desktop keyring (login/keyring.hh), never here; a password that an
// earlier version left under `legacy_password` is moved to the keyring
// once and erased.
inline const QString login_group = QStringLiteral("login");
inline const QString saved_email = QStringLiteral("email");
inline const QString web_sign_in_marker = QStringLiteral("web_sign_in");
inline const QString legacy_password = QStringLiteral("password");

// The proxy the engine reaches the service through: on or off, host (with
// "https://" for a proxy spoken to over TLS), port and user name. Its
// password is in the keyring; a `legacy_password` left here is moved there.
inline const QString proxy_group = QStringLiteral("proxy");
inline const QString proxy_enabled = QStringLiteral("enabled");
inline const QString proxy_host = QStringLiteral("host");
inline const QString proxy_port = QStringLiteral("port");
inline const QString proxy_user = QStringLiteral("user");
inline const QString proxy_on = QStringLiteral("1");
inline const QString proxy_off = QStringLiteral("0");

// The tray panel: set once the first-run notice was shown.
inline const QString tray_group = QStringLiteral("tray");
inline const QString first_run_notice = QStringLiteral("first_run_notice_shown");
}  // namespace keys
}  // namespace vorn
