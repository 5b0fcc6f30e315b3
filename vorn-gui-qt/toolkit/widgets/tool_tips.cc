#include "vorn-gui-qt/toolkit/widgets/tool_tips.hh"

#include <QCursor>
#include <QToolTip>
#include <QWidget>

namespace vorn {

void set_tool_tip(QWidget* widget, const QString& tip) {
  const QString before = widget->toolTip();
  if (tip == before) return;
  widget->setToolTip(tip);
  // Qt keeps a shown tip's words until the pointer moves on: the one that
  // shows the widget's old words under the pointer is the widget's own.
  if (!QToolTip::isVisible() || QToolTip::text() != before) return;
  const QPoint pointer = QCursor::pos();
  if (!widget->rect().contains(widget->mapFromGlobal(pointer))) return;
  if (tip.isEmpty() || !widget->isVisible())
    QToolTip::hideText();
  else
    QToolTip::showText(pointer, tip, widget, widget->rect());
}

}  // namespace vorn
