#include "vorn-gui-qt/settings/window/shortcuts_page.hh"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/platform/global_shortcut.hh"
#include "vorn-gui-qt/settings/texts.hh"
#include "vorn-gui-qt/settings/window/settings_widgets.hh"
#include "vorn-gui-qt/settings/window/shortcut_edit.hh"
#include "vorn-gui-qt/toolkit/meta/meta_object.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"

VIMO_LOG_COMPONENT("vorn.ShortcutsPage");

namespace vorn {

namespace {

QString stored(const QString& key, const QString& fallback) {
  return settings()[keys::shortcut_group].get(key, fallback).toString();
}

QString portable(const QKeySequence& sequence) {
  return sequence.toString(QKeySequence::PortableText);
}

}  // namespace

ShortcutsPage::ShortcutsPage(State* state, QWidget* parent)
    : QWidget(parent),
      state(state),
      first(new ShortcutEdit(stored(keys::first_shortcut, keys::first_shortcut_default), this)),
      second(new ShortcutEdit(stored(keys::second_shortcut, keys::second_shortcut_default), this)),
      message(settings_message(this)),
      first_entry{
          first, second, state->first_shortcut(), &keys::first_shortcut, &State::set_first_shortcut,
          false},
      second_entry{second,
                   first,
                   state->second_shortcut(),
                   &keys::second_shortcut,
                   &State::set_second_shortcut,
                   false} {
  settings_text_style.apply(static_cast<QWidget*>(first));
  settings_text_style.apply(static_cast<QWidget*>(second));
  first->setMinimumWidth(settings_field_width);
  second->setMinimumWidth(settings_field_width);
  first->installEventFilter(this);
  second->installEventFilter(this);
  connect(first, &ShortcutEdit::missing_modifier, this, &ShortcutsPage::modifier_missing);
  connect(first, &QLineEdit::textChanged, this, &ShortcutsPage::first_changed);
  connect(second, &ShortcutEdit::missing_modifier, this, &ShortcutsPage::modifier_missing);
  connect(second, &QLineEdit::textChanged, this, &ShortcutsPage::second_changed);

  QGridLayout* grid = settings_page_skeleton(this, 3);
  setFont(settings_text_style.font);
  grid->addWidget(settings_title(tr(settings_texts::shortcuts_title), this), 0, 0);
  grid->addWidget(settings_label(tr(settings_texts::first_shortcut_caption), this), 1, 0);
  grid->addWidget(first, 1, 2);
  grid->addWidget(settings_label(tr(settings_texts::second_shortcut_caption), this), 2, 0);
  grid->addWidget(second, 2, 2);
  grid->addWidget(message, 3, 0, 1, -1);
  grid->setRowStretch(4, 1);

  check_registered(first_entry);
  check_registered(second_entry);
}

ShortcutsPage::~ShortcutsPage() {
  // A field that had the focus when the window went leaves its shortcut
  // off otherwise.
  for (Entry* entry : {&first_entry, &second_entry})
    if (entry->shortcut != nullptr) entry->shortcut->set_enabled(true);
}

bool ShortcutsPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    for (Entry* entry : {&first_entry, &second_entry}) {
      if (watched != entry->editor) continue;
      bool leaving = event->type() == QEvent::FocusOut;
      VIMO_LOG(3, "the %s field %s the focus", entry == &first_entry ? "first" : "second",
               leaving ? "lost" : "got");
      guarded("ShortcutsPage::eventFilter", [&] {
        entry->shortcut->set_enabled(leaving);
        if (leaving) check_registered(*entry);
      });
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ShortcutsPage::first_changed(const QString& text) {
  guarded("ShortcutsPage::first_changed", [&] { changed(first_entry, text); });
}

void ShortcutsPage::second_changed(const QString& text) {
  guarded("ShortcutsPage::second_changed", [&] { changed(second_entry, text); });
}

void ShortcutsPage::modifier_missing() {
  message->setText(tr(settings_texts::shortcut_needs_modifier));
}

void ShortcutsPage::changed(Entry& entry, const QString& text) {
  if (entry.reverting) return;
  VIMO_LOG_SCOPE(3, "%s: %s", entry.key->toStdString(), text.toStdString());
  if (!differs(text, entry.other->current_sequence())) {
    restore_previous(entry);
    return;
  }
  if ((state->*entry.apply)(text)) {
    settings()[keys::shortcut_group].set(*entry.key, text);
    entry.editor->set_broken(false);
    return;
  }
  message->setText(tr(settings_texts::shortcut_refused).arg(text));
  restore_previous(entry);
}

bool ShortcutsPage::differs(const QString& text, const QKeySequence& other) {
  if (QKeySequence(text, QKeySequence::PortableText) != other) return true;
  message->setText(tr(settings_texts::shortcut_taken_by_other));
  return false;
}

void ShortcutsPage::restore_previous(Entry& entry) {
  entry.reverting = true;
  entry.editor->revert();
  entry.reverting = false;
  const QString previous = entry.editor->text();
  if ((state->*entry.apply)(previous)) {
    settings()[keys::shortcut_group].set(*entry.key, previous);
    entry.editor->set_broken(false);
    return;
  }
  // Nothing holds the combination the field shows: it says so rather than
  // pretend it works.
  const QString why = tr(settings_texts::shortcut_not_registered).arg(previous);
  entry.editor->set_broken(true, why);
  message->setText(why);
}

void ShortcutsPage::check_registered(Entry& entry) {
  GlobalShortcut* shortcut = entry.shortcut;
  bool working = shortcut->is_grabbed() || !shortcut->is_enabled();
  working = working && shortcut->key_sequence() == entry.editor->current_sequence();
  if (working) {
    entry.editor->set_broken(false);
    return;
  }
  VIMO_LOG(2, "%s: %s is not registered", entry.key->toStdString(),
           portable(entry.editor->current_sequence()).toStdString());
  const QString why = tr(settings_texts::shortcut_not_registered).arg(entry.editor->text());
  entry.editor->set_broken(true, why);
  message->setText(why);
}

}  // namespace vorn
