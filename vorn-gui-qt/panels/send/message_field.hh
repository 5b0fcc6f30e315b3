#pragma once
// The one-line message that goes with the files of the send view.
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

namespace vorn {

class SeparatorLine;

/// MessageField is the send view's message: a note picture, a frameless
/// line edit with a placeholder and the count of characters still free,
/// under a separator line that the view shows on its people page only.
class MessageField : public QWidget {
  Q_OBJECT

 public:
  /// The line edit takes no more than this, whatever the counter counts.
  static constexpr int max_characters = 100;
  static constexpr int left_margin = 16;
  static constexpr int right_margin = 13;
  static constexpr int icon_gap = 9;
  static constexpr int counter_gap = 2;
  /// Above and below the row, so that it stands as tall as the recipient
  /// rows over it and its text keeps clear of them.
  static constexpr int vertical_margin = 9;
  static const QString note_picture;

  MessageField(QWidget* parent, int max_length);

  QString text() const { return edit_->text(); }
  SeparatorLine* separator() const { return separator_; }
  QLineEdit* edit() const { return edit_; }
  QLabel* counter() const { return counter_; }

 public Q_SLOTS:
  /// Shows how many of `max_length` characters are still free.
  void update_counter(const QString& text);
  void clear();

 private:
  SeparatorLine* separator_;
  QLabel* icon_;
  QLineEdit* edit_;
  int max_length_;
  QLabel* counter_;
};

}  // namespace vorn
