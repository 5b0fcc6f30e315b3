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

}  // namespace vorn
