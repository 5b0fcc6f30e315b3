#pragma once
// Stand-in until the desktop client foundation lands its own: the
// two-pixel separator line.

#include <QColor>
#include <QFrame>
#include <QPainter>

namespace vorn {

class SeparatorLine : public QFrame {
 public:
  SeparatorLine(QWidget* parent, int margin) : QFrame(parent), margin(margin) {
    setFrameShape(QFrame::HLine);
    setFixedHeight(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return QSize(0, 2); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QColor(229, 229, 229));
    painter.drawLine(margin, 0, width() - margin, 0);
    painter.setPen(Qt::white);
    painter.drawLine(margin, 1, width(), 1);
  }

 private:
  int margin;
};

}  // namespace vorn
