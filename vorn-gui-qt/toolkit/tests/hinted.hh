#pragma once
// A widget with a chosen preferred size, for layout tests.

#include <QSize>
#include <QWidget>

namespace vorn_test {

class Hinted : public QWidget {
 public:
  explicit Hinted(QSize hint, QWidget* parent = nullptr) : QWidget(parent), hint(hint) {}
  Hinted(int width, int height, QWidget* parent = nullptr) : Hinted(QSize(width, height), parent) {}
  QSize sizeHint() const override { return hint; }
  void set_hint(QSize size) {
    hint = size;
    updateGeometry();
  }

 private:
  QSize hint;
};

}  // namespace vorn_test
