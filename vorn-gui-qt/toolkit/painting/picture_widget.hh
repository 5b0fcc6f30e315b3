#pragma once
// A widget that shows one picture at its natural size.
#include <QPixmap>
#include <QWidget>

namespace vorn {

/// PictureWidget paints its picture with the top-left corner at (0, 0);
/// its size hint is the picture's size (in device-independent pixels, so a
/// "@2x" picture with its pixel ratio set shows at its normal size).
class PictureWidget : public QWidget {
 public:
  explicit PictureWidget(const QPixmap& picture = QPixmap(), QWidget* parent = nullptr);

  const QPixmap& picture() const { return picture_; }
  /// Replaces the picture, asks for a new layout and repaints.
  void set_picture(const QPixmap& picture);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};

}  // namespace vorn
