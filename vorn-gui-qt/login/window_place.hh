#pragma once
// Where the login screens' windows open.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vorn {

/// The top left of a window of `size` whose centre is the centre of
/// `screen` (divisions truncating).
QPoint centred(const QSize& size, const QRect& screen);
/// Moves `window` to the centre of the primary screen; nothing without one.
void centre_on_primary_screen(QWidget* window);

}  // namespace vorn
