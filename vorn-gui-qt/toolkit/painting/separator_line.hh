#pragma once
// The thin separator between rows and panels.
#include <QColor>
#include <QFrame>

namespace vorn {

/// SeparatorLine is a two-pixel horizontal line: a grey row inset by
/// `margin` at both ends over a white row that starts at `margin` and runs
/// to the right edge. It takes the width it is given and is 2 pixels high.
class SeparatorLine : public QFrame {
 public:
  static const QColor line_color;

  SeparatorLine(QWidget* parent, int margin);

  int margin() const { return margin_; }
  /// Width 0, height 2.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int margin_;
};

}  // namespace vorn
