#pragma once
// The notice the link list shows after a link was deleted.
#include <QFrame>
#include <QLabel>
#include <QTimer>

namespace vorn {

class State;

/// StorageNotice is a small framed note over the bottom of the link list:
/// a picture, a title, how much the account's links may hold (from the
/// account's first byte count) and a link to the account's storage page
/// on the service's web site. A click elsewhere on it or a few seconds
/// close it.
class StorageNotice : public QFrame {
  Q_OBJECT

 public:
  static constexpr int shown_ms = 6000;
  static constexpr int margin = 8;
  static constexpr int line_spacing = 3;
  static const QString picture_path;

  StorageNotice(State* state, QWidget* parent);

  QLabel* text_line() const { return text_label; }
  QLabel* link_line() const { return link_label; }
  /// Places the notice along the bottom of its parent.
  void place();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  State* state;
  QLabel* text_label;
  QLabel* link_label;
  QTimer timer;
};

}  // namespace vorn
