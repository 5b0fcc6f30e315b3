#pragma once
// A field that records a key combination.
#include <QKeySequence>
#include <QLineEdit>

namespace vorn {

/// ShortcutEdit is a one-line field that shows a key combination instead
/// of text: pressing a combination (a key with Ctrl, Alt, Shift, Super, or
/// a key of the numeric keypad) makes it the field's combination, shown in
/// QKeySequence's portable text. A key without modifier is refused with
/// `missing_modifier`; Esc and a modifier pressed alone change nothing.
/// The field remembers the combination it showed before the last change,
/// so its owner can `revert` to it, and can be marked as not working.
///
/// Interface thread only.
class ShortcutEdit : public QLineEdit {
  Q_OBJECT

 public:
  /// Shows `text` as it is; the combination is `QKeySequence(text)`.
  ShortcutEdit(const QString& text, QWidget* parent);

  QKeySequence current_sequence() const { return current; }
  QKeySequence previous_sequence() const { return previous; }

  /// Marks the field as holding a combination that does not work (or
  /// clears the mark): its text turns red and the tool tip says why.
  void set_broken(bool broken, const QString& why = QString());
  bool is_broken() const { return broken; }

 Q_SIGNALS:
  /// A key arrived without any modifier.
  void missing_modifier();

 public Q_SLOTS:
  /// Shows the previous combination again (which stays the previous one).
  void revert();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void show_current();

  QKeySequence previous;
  QKeySequence current;
  QColor normal_text;
  bool broken = false;
};

}  // namespace vorn
