// The two global shortcuts the hub holds.
#include "vimo/log.hh"
#include "vorn-gui-qt/hub/hub_settings.hh"
#include "vorn-gui-qt/hub/state.hh"
#include "vorn-gui-qt/platform/global_shortcut.hh"
#include "vorn-gui-qt/platform/global_shortcut_settings.hh"

VIMO_LOG_COMPONENT("vorn.State.shortcuts");

namespace vorn {

bool State::set_first_shortcut(const QString& text) {
  return set_shortcut(first_shortcut_, text, shortcut_settings::first_key,
                      shortcut_settings::first_default);
}

bool State::set_second_shortcut(const QString& text) {
  return set_shortcut(second_shortcut_, text, shortcut_settings::second_key,
                      shortcut_settings::second_default);
}

bool State::set_shortcut(GlobalShortcut* shortcut, const QString& text, const char* key,
                         const char* fallback) {
  QString combination = text.isEmpty() ? hub_settings::shortcut(key, fallback) : text;
  bool taken = shortcut->set_key_sequence(QKeySequence(combination, QKeySequence::PortableText));
  VIMO_LOG(2, "%s: shortcut %s: %s %s", *this, key, combination.toStdString(),
           taken ? "registered" : "refused");
  return taken;
}

}  // namespace vorn
