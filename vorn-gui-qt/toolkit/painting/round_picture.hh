#pragma once
// A picture cut to a circle.

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace vorn {

/// RoundPicture is a widget of one fixed size that shows a picture
/// stretched to that size and cut to the inscribed circle; the corners
/// stay transparent. The cut is made once per picture, painting copies it.
class RoundPicture : public QWidget {
 public:
  RoundPicture(const QPixmap& picture, const QSize& size, QWidget* parent = nullptr);

  /// Replaces the picture; a null picture leaves the widget transparent.
  void set_pixmap(const QPixmap& picture);
  /// The finished round picture.
  const QPixmap& round() const { return canvas; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap canvas;
  QPixmap mask;
  QRect frame;
};

}  // namespace vorn
