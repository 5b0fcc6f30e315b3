#pragma once
// Picking a part of the screen to send.
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

namespace vorn {

/// ScreenshotOverlay lets the user take a picture of a part of the screen.
/// It takes a picture of the whole desktop as it opens and shows it under
/// a dark veil across the desktop, with a hint at the top of the main
/// screen. The user drags a rectangle with the left button: inside it the
/// picture shows undimmed, outlined, with its size; optionally (the
/// settings' magnifier switch) an enlarged view of the pixels around the
/// pointer. Releasing the button cuts the rectangle (the press and release
/// pixels both inside) out of the picture into `result` and emits
/// `captured`; a release with a rectangle narrower or lower than a few
/// pixels is taken for a click and ignored, so a click never sends the
/// whole desktop. Esc closes the picker without a picture.
///
/// The picker shows itself; it never closes on a release: the receiver of
/// `captured` decides (and deletes the picker when it is done with it).
///
///     auto* picker = new vorn::ScreenshotOverlay;
///     connect(picker, &ScreenshotOverlay::captured, panel, [=] {
///       if (!picker->result.isNull()) send(picker->result);  // the panel saves it
///       picker->close();
///     });
///
/// Where the desktop gives no picture (Wayland), check
/// platform::screen_capture_available first and tell the user instead.
/// Interface thread only.
class ScreenshotOverlay : public QMainWindow {
  Q_OBJECT

 public:
  /// The parent is ignored: the picker is always a window of its own.
  explicit ScreenshotOverlay(QWidget* parent = nullptr);
  ~ScreenshotOverlay() override;

  /// The picture cut out at the last accepted release; null until then,
  /// and null when the desktop gave no picture.
  QPixmap result;

  /// The rectangle picked so far, in the picker's coordinates.
  QRect selection_rect() const { return selection; }
  /// The desktop's picture; null when it could not be taken.
  const QPixmap& desktop_picture() const { return screenshot; }

 Q_SIGNALS:
  /// An area was picked (`result` holds it).
  void captured();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void capture();
  void build_veil();
  void draw_selection(QPainter& painter);

  bool dragging = false;
  QPixmap screenshot;
  QPixmap veil;
  QRect selection;
  QPoint start;
  QPoint end;
};

}  // namespace vorn
