#pragma once
// The settings window's page of the two global shortcuts.
#include <QKeySequence>
#include <QString>
#include <QWidget>

class QLabel;

namespace vorn {

class GlobalShortcut;
class ShortcutEdit;
class State;

/// ShortcutsPage edits the client's two global shortcuts (the screenshot
/// picker's and the send view's). A combination pressed in a field is
/// registered with the desktop at once through the hub and stored only
/// when the desktop took it; one the desktop refuses, or the other
/// shortcut's, brings the field back to its previous combination and says
/// why. A field whose combination does not work (not registered, or lost
/// to another program) is marked and the page says so. While a field has
/// the keyboard focus its shortcut is off, so pressing the combination
/// records it instead of triggering it.
///
/// Interface thread only.
class ShortcutsPage : public QWidget {
  Q_OBJECT

 public:
  ShortcutsPage(State* state, QWidget* parent);
  /// Switches both shortcuts back on.
  ~ShortcutsPage() override;

  ShortcutEdit* first_editor() const { return first; }
  ShortcutEdit* second_editor() const { return second; }
  QLabel* message_label() const { return message; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private Q_SLOTS:
  void first_changed(const QString& text);
  void second_changed(const QString& text);
  void modifier_missing();

 private:
  // What the page knows of one of the two shortcuts.
  struct Entry {
    ShortcutEdit* editor;
    ShortcutEdit* other;
    GlobalShortcut* shortcut;
    const QString* key;
    bool (State::*apply)(const QString&);
    // Set while the page itself puts the previous combination back.
    bool reverting;
  };

  void changed(Entry& entry, const QString& text);
  // False, with the message, when `text` is the other shortcut's.
  bool differs(const QString& text, const QKeySequence& other);
  // Puts the previous combination back and registers it again; marks the
  // field when that fails too.
  void restore_previous(Entry& entry);
  // Marks the field when its shortcut is on but holds no grab.
  void check_registered(Entry& entry);

  State* state;
  ShortcutEdit* first;
  ShortcutEdit* second;
  QLabel* message;
  Entry first_entry;
  Entry second_entry;
};

}  // namespace vorn
