#pragma once
// The fixed-width frame of the panels in the tray popup.

#include <QColor>

#include "vorn-gui-qt/toolkit/animation/animated_box.hh"

namespace vorn {

/// Panel is an animated box 320 pixels wide with a header widget on top,
/// whose height follows its content up to a maximum. Showing it announces
/// white as the colour for the window around it, hiding it the light grey.
class Panel : public AnimatedBox {
  Q_OBJECT

 public:
  static constexpr int panel_width = 320;
  static constexpr int initial_maximum_height = 400;
  /// The colour announced while the panel shows, and while it is hidden.
  static const QColor shown_color;
  static const QColor hidden_color;

  /// The panel takes `header` as its first child.
  explicit Panel(QWidget* header, QWidget* parent = nullptr);

  /// The header widget; subclasses return their own header type.
  virtual QWidget* header() const { return header_widget; }

  void print(std::ostream& out) const override;

 Q_SIGNALS:
  void color_changed(const QColor& color);
  void shown();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* header_widget;
};

}  // namespace vorn
