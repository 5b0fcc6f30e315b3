/*
 * Stacks rows from one shared list and keeps their places, the list's preferred size and the
 * scroll bar in step. Added rows share one posted layout request, while changes such as a removal
 * or a new offset lay the rows out at once. lay_out places the rows, derives the preferred size
 * and hands the content height to the indicator, whose value comes back as the scroll offset.
 * paintEvent walks the rows by the same rules to place the lines.
 */
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"

#include <algorithm>
#include <ostream>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/toolkit/animation/scroll_indicator.hh"
#include "vorn-gui-qt/toolkit/meta/shared_widget.hh"
#include "vorn-gui-qt/toolkit/painting/separator_line.hh"

VIMO_LOG_COMPONENT("vorn.ListWidget");

namespace vorn {

const QString ListWidget::highlight_style = QStringLiteral("background-color: rgb(245, 254, 255);");

ListWidget::ListWidget(QWidget* parent, Separator separator, std::optional<QColor> background)
    : QWidget(parent), row_separator(std::move(separator)), indicator(new ScrollIndicator(this)) {
  indicator->hide();
  setContentsMargins(0, 0, 0, 0);
  connect(indicator, &ScrollIndicator::value_changed, this, &ListWidget::set_offset);
  setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
  if (background) {
    QPalette colors = palette();
    colors.setBrush(QPalette::All, QPalette::Window, QBrush(*background, Qt::SolidPattern));
    setPalette(colors);
  }
}

void ListWidget::adopt(QWidget* widget) {
  if (widget->parentWidget() != this) widget->setParent(this);
  QPalette colors = widget->palette();
  colors.setBrush(QPalette::All, QPalette::Window,
                  QBrush(palette().color(QPalette::Window), Qt::SolidPattern));
  widget->setPalette(colors);
  // setParent hides the widget, so it has to be shown again.
  widget->show();
}

void ListWidget::add_widget(const std::shared_ptr<QWidget>& widget, int position) {
  if (widget == nullptr) return;
  if (position != top && position != bottom) {
    VIMO_ERROR("%s refuses a row at position %s", *this, position);
    return;
  }
  if (position == top) {
    rows.prepend(widget);
  } else {
    rows.append(widget);
  }
  adopt(widget.get());
  // A newly parented child lies above its siblings; raising the indicator keeps it drawn over the
  // rows.
  indicator->raise();
  schedule_relayout();
}

void ListWidget::schedule_relayout() {
  if (relayout_pending) return;
  relayout_pending = true;
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool ListWidget::event(QEvent* event) {
  // Rows whose size hint changes ask for a layout the same way; they do
  // not lay the list out (as before), only a pending request does.
  if (event->type() == QEvent::LayoutRequest && relayout_pending) {
    // When settle has already done the work, the posted event finds the flag cleared and takes the
    // ordinary path below.
    relayout();
    return true;
  }
  return QWidget::event(event);
}

void ListWidget::set_widget_listed(const std::shared_ptr<QWidget>& widget, bool listed) {
  if (listed) {
    rows.append(widget);
    if (widget != nullptr) adopt(widget.get());
    indicator->raise();
  } else {
    const int index = rows.indexOf(widget);
    if (index >= 0) {
      rows.removeAt(index);
      if (widget != nullptr && widget->parentWidget() == this) widget->hide();
    }
  }
  relayout();
}

// Asks for no layout itself: the line gets its place at the next one, for instance that of a row
// added after it.
void ListWidget::add_separator() {
  std::shared_ptr<QWidget> line = make_shared_widget<SeparatorLine>(this, separator_inset);
  ++separator_widgets;
  line->show();
  rows.append(std::move(line));
  indicator->raise();
}

void ListWidget::clear() {
  // A row let go of is deleted only once control returns to the event
  // loop (or later, if someone else holds it): hidden now, it does not
  // show through the gaps between the rows that follow.
  for (const std::shared_ptr<QWidget>& row : rows)
    if (row != nullptr && row->parentWidget() == this) row->hide();
  rows.clear();
  separator_widgets = 0;
  relayout();
}

int ListWidget::index_of(const std::shared_ptr<QWidget>& widget) const {
  return rows.indexOf(widget);
}

void ListWidget::highlight(unsigned index) {
  if (rows.isEmpty()) return;
  // The empty list is ruled out first because the modulo would divide by zero. With 5 rows, index
  // 7 picks row 2.
  const int chosen = static_cast<int>(index % static_cast<unsigned>(rows.size()));
  // Clearing the old row first lets the same row be chosen twice and stay highlighted; a row
  // destroyed meanwhile locks to null.
  if (const std::shared_ptr<QWidget> before = highlighted.lock()) before->setStyleSheet(QString());
  if (rows[chosen] != nullptr) rows[chosen]->setStyleSheet(highlight_style);
  highlighted = rows[chosen];
}

QSize ListWidget::sizeHint() const {
  settle();
  return QSize(preferred_width, preferred_height);
}

QSize ListWidget::minimumSizeHint() const {
  settle();
  return QSize(preferred_width, 0);
}

void ListWidget::settle() const {
  // Whoever asks for the list's size gets the rows added since: the layout
  // asked for runs now, once. One who asked other than through the layout
  // (a container that follows the list's height) leaves the layout's own
  // copy of the old size behind: a size that changed is announced.
  if (!relayout_pending) return;
  auto* list = const_cast<ListWidget*>(this);
  const QSize before(preferred_width, preferred_height);
  // lay_out clears the pending flag before anything else, so a size asked for during the layout
  // does not start another.
  list->lay_out(false);
  if (QSize(preferred_width, preferred_height) != before) list->updateGeometry();
}

void ListWidget::print(std::ostream& out) const { out << "ListWidget"; }

void ListWidget::set_offset(int offset) {
  scroll_offset = offset;
  relayout();
}

void ListWidget::set_max_rows(int rows_shown) {
  visible_rows = rows_shown;
  relayout();
}

void ListWidget::set_margin(int margin) {
  side_margin = margin;
  relayout();
}

void ListWidget::relayout() { lay_out(true); }

// With three rows 40 high, two separator lines and a maximum of 2 rows, y goes 42, 84, 126. The
// window closes at 84, and taking off the trailing gap leaves a preferred height of 82 and a
// content height of 124.
void ListWidget::lay_out(bool announce) {
  relayout_pending = false;
  const int gap = row_separator.lines.size();
  preferred_width = 0;
  int y = 0;
  std::optional<int> window_end;
  if (visible_rows == 0) window_end = 0;
  int counted = 0;
  int laid_out = 0;
  for (const std::shared_ptr<QWidget>& row : rows) {
    // isHidden, unlike isVisible, does not depend on the parents, so rows are laid out even before
    // the list itself is shown.
    if (row == nullptr || row->isHidden()) continue;
    const QSize hint = row->sizeHint();
    preferred_width = std::max(preferred_width, hint.width());
    row->setGeometry(side_margin, y - scroll_offset, width() - 2 * side_margin, hint.height());
    // setGeometry keeps within the row's minimum and maximum size, so the height it really got
    // counts, as in paintEvent.
    y += row->height() + gap;
    ++laid_out;
    if (!window_end) {
      ++counted;
      // Separator entries raise the limit wherever they stand: 2 rows and 1 separator end the
      // window at the third entry.
      if (counted == visible_rows + separator_widgets) window_end = y;
    }
    VIMO_LOG(3, "%s row %s high, now at %s", *this, hint.height(), y);
  }
  preferred_width += indicator->sizeHint().width();
  int visible = window_end ? *window_end : y;
  if (laid_out > 0) {
    visible -= gap;
    y -= gap;
  }
  VIMO_LOG(3, "%s content %s, window %s, list %s", *this, y, visible, height());
  preferred_height = visible;
  if (announce) updateGeometry();
  indicator->set_minimum(0);
  // A shorter content can start a scroll here that returns through set_offset; the repeated
  // maximum is then ignored, so the loop ends.
  indicator->set_maximum(y);
  indicator->set_page(height());
  indicator->setVisible(y > height());
  update();
}

void ListWidget::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (row_separator.lines.isEmpty()) return;
  QPainter painter(this);
  int y = -scroll_offset;
  for (const std::shared_ptr<QWidget>& row : rows) {
    if (row == nullptr || row->isHidden()) continue;
    // Must skip and add up like lay_out, or the lines would drift from the gaps. Those under the
    // last row fall beyond the content's end.
    y += row->height();
    for (const QColor& color : row_separator.lines) {
      painter.setPen(color);
      painter.drawLine(row_separator.left, y, width() - 1 - row_separator.right, y);
      ++y;
    }
  }
}

void ListWidget::resizeEvent(QResizeEvent* event) {
  const int bar = indicator->sizeHint().width();
  indicator->setGeometry(event->size().width() - bar, 0, bar, event->size().height());
  relayout();
}

void ListWidget::wheelEvent(QWheelEvent* event) {
  indicator->wheel(event);
  // Accepted so that an enclosing scroll area does not move too.
  event->accept();
}

}  // namespace vorn
