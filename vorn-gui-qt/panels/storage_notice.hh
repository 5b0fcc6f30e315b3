#pragma once
// The notice the link list shows after a link was deleted.
#include <QFrame>
#include <QLabel>
#include <QTimer>

namespace vorn {

class State;

/// StorageNotice is a small framed note over the bottom of the link list:
/// a picture, a title and how much the account's links may hold (from
/// the account's first byte count). A click or a few seconds close it.
class StorageNotice : public QFrame {
 public:
  static constexpr int shown_ms = 6000;
  static constexpr int margin = 8;
  static const QString picture_path;

  StorageNotice(State* state, QWidget* parent);

  QLabel* text_line() const { return text_label; }
  /// Places the notice along the bottom of its parent.
  void place();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QLabel* text_label;
  QTimer timer;
};

}  // namespace vorn
