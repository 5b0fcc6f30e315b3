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

}  // namespace keys
}  // namespace vorn
