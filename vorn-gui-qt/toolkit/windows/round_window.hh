#pragma once
// The base of the program's own top-level windows.

#include <QColor>
#include <QMainWindow>

#include "vimo/core/printable.hh"

namespace vorn {

/// RoundWindow is a main window that paints its own background: a rounded
/// rectangle in the background colour, a soft shadow around it and a red
/// accent band along its bottom. It keeps room for the corners and the
/// shadow as contents margins and sizes itself to its central widget on
/// every layout request, its height capped.
///
///     class TrayPopup : public RoundWindow {  // radius 5, shadow 3
///      public:
///       TrayPopup() : RoundWindow(5, 3, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
///         setCentralWidget(new Panel(...));
///       }
///     };
class RoundWindow : public QMainWindow, public vimo::Printable {
  Q_OBJECT
  Q_PROPERTY(int radius READ radius WRITE set_radius NOTIFY radius_changed)
  Q_PROPERTY(int shadow READ shadow WRITE set_shadow NOTIFY shadow_changed)
  Q_PROPERTY(QColor background READ background WRITE set_background NOTIFY background_changed)

 public:
  /// The background a new window starts with.
  static const QColor initial_background;
  /// The colour of the accent band.
  static const QColor accent;
  /// The shadow's colour at its inner edge; it fades to transparent.
  static const QColor shadow_color;
  /// The tallest central widget the window follows.
  static constexpr int max_content_height = 500;

  RoundWindow(int radius, int shadow, Qt::WindowFlags flags);
  /// Cuts its parts' connections to itself before the base destructor
  /// hides them (a class derived from it does the same for its own).
  ~RoundWindow() override;

  int radius() const { return corner_radius; }
  int shadow() const { return shadow_width; }
  /// Changes the painted corners at the next repaint; the contents margins
  /// keep the values of construction.
  void set_radius(int radius);
  void set_shadow(int shadow);
  QColor background() const;

  void print(std::ostream& out) const override;

 Q_SIGNALS:
  void radius_changed();
  void shadow_changed();
  void background_changed();
  /// The window was resized and repaints.
  void updated();

 public Q_SLOTS:
  void set_background(const QColor& color);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int corner_radius;
  int shadow_width;
};

}  // namespace vorn
