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

}  // namespace keys
}  // namespace vorn
