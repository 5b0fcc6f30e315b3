#pragma once
// Tool tips that follow what they tell, also while they show.
#include <QString>

class QWidget;

namespace vorn {

/// Gives `widget` the tool tip `tip` (empty: none). Where the tip shown
/// now is the widget's own (the pointer rests on it), the shown one
/// changes with it, or goes when `tip` is empty or the widget is hidden: a
/// tip never tells of a state the widget has left. Set it once the widget
/// shows or hides as it will. Interface thread only.
void set_tool_tip(QWidget* widget, const QString& tip);

}  // namespace vorn
