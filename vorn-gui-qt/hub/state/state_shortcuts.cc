// The two global shortcuts the hub holds.
#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/hub/state/hub_settings.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/platform/global_shortcut.hh"

VIMO_LOG_COMPONENT("vorn.State.shortcuts");

namespace vorn {

bool State::set_first_shortcut(const QString& text) {
  return set_shortcut(first_shortcut_, text, keys::first_shortcut, keys::first_shortcut_default);
}

bool State::set_second_shortcut(const QString& text) {
  return set_shortcut(second_shortcut_, text, keys::second_shortcut, keys::second_shortcut_default);
}

bool State::set_shortcut(GlobalShortcut* shortcut, const QString& text, const QString& key,
                         const QString& fallback) {
  QString combination = text.isEmpty() ? hub_settings::shortcut(key, fallback) : text;
  bool taken = shortcut->set_key_sequence(QKeySequence(combination, QKeySequence::PortableText));
  VIMO_LOG(2, "%s: shortcut %s: %s %s", *this, key.toStdString(), combination.toStdString(),
           taken ? "registered" : "refused");
  return taken;
}

}  // namespace vorn
