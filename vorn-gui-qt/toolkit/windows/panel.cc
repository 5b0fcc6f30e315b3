/*
 * Sets the tray panel's width and starting heights, and signals a window colour on each show and
 * hide event before the base class handles it.
 */
#include "vorn-gui-qt/toolkit/windows/panel.hh"

#include <ostream>

namespace vorn {

const QColor Panel::shown_color(Qt::white);
const QColor Panel::hidden_color(248, 248, 248, 255);

Panel::Panel(QWidget* header, QWidget* parent) : AnimatedBox(parent, 0), header_widget(header) {
  header->setParent(this);
  // The starting height is whatever the header has now, so the header must be non-null and already
  // sized.
  set_height(header->height());
  set_maximum_height(initial_maximum_height);
  setFixedWidth(panel_width);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
}

void Panel::print(std::ostream& out) const { out << "Panel"; }

void Panel::showEvent(QShowEvent* event) {
  Q_EMIT color_changed(shown_color);
  Q_EMIT shown();
  AnimatedBox::showEvent(event);
}

void Panel::hideEvent(QHideEvent* event) {
  Q_EMIT color_changed(hidden_color);
  AnimatedBox::hideEvent(event);
}

}  // namespace vorn
