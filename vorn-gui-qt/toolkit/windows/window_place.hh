#pragma once
// Where the client's own windows open.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vorn {

/// The top left of a window of `size` whose centre is the centre of
/// `area` (divisions truncating).
QPoint centred(const QSize& size, const QRect& area);
/// Moves `window` to the centre of the primary screen's available area;
/// nothing without a screen.
void centre_on_primary_screen(QWidget* window);
/// The top left of a window of `size` centred in `area` and kept inside it
/// (a window larger than the area starts at its top left).
QPoint inside(const QSize& size, const QRect& area);
/// Moves `window` into the available area of the screen that holds `near`
/// (the primary one when none does), centred: away from panels and trays
/// that the area leaves out. Nothing without a screen.
void centre_in_available_area(QWidget* window, const QPoint& near);

}  // namespace vorn
