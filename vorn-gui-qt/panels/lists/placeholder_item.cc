/*
 * Builds what an empty list shows: a picture, two lines of text, an optional link and a painted
 * arrow that curves from the second line to the lower right. PlaceholderItem does the layout, the
 * painting and the click detection, while its two subclasses supply the picture, the texts and
 * whether there is a link. A click on the link label arrives through the event filter and ends in
 * link_activated(), which for transactions opens the introduction window.
 */
#include "vorn-gui-qt/panels/lists/placeholder_item.hh"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "vorn-gui-qt/intro/intro_window.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/windows/window_place.hh"

namespace vorn {

using panel_texts::text;

const QString TransactionPlaceholder::picture = QStringLiteral(":/onboarding/transaction");
const QString LinkPlaceholder::picture = QStringLiteral(":/onboarding/link");

PlaceholderItem::PlaceholderItem(const QString& picture_path, const QString& first_text,
                                 const QString& second_text, QWidget* parent, bool with_link)
    : ColoredWidget(parent, Qt::transparent, false),
      layout(new QVBoxLayout(this)),
      second(new QLabel(second_text, this)),
      link(new QLabel(text(panel_texts::placeholder_link), this)) {
  layout->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  layout->setContentsMargins(margin_side, margin_top, margin_side, margin_bottom);
  layout->addStretch();
  layout->setSpacing(spacing);
  auto* image = new QLabel(this);
  image->setPixmap(QPixmap(picture_path));
  layout->addWidget(image, 1, Qt::AlignHCenter | Qt::AlignVCenter);
  auto* first = new QLabel(first_text, this);
  styles::placeholder_text.apply(first);
  layout->addWidget(first, 1, Qt::AlignHCenter | Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(line_spacing);
  styles::placeholder_title.apply(second);
  column->addWidget(second, 1, Qt::AlignHCenter | Qt::AlignTop);
  if (with_link) {
    // A QLabel has no clicked signal, so the filter watches its raw mouse events instead.
    link->installEventFilter(this);
    styles::placeholder_link.apply(link);
    column->addWidget(link, 1, Qt::AlignHCenter | Qt::AlignTop);
  } else {
    // The label is made in either case; left visible but in no layout, it would sit in the
    // widget's top left corner.
    link->hide();
  }
  layout->addLayout(column);
  layout->addSpacing(bottom_space);
}

QSize PlaceholderItem::sizeHint() const {
  return QSize(ColoredWidget::sizeHint().width(), layout->sizeHint().height());
}

// Starts just right of the second line, at half its height: a label at x 50, y 100, 200 wide and
// 20 high gives (250 + arrow_start_gap, 110). The geometry is valid only once the layout has run,
// so this is worked out at each painting.
QPoint PlaceholderItem::arrow_start() const {
  const QRect line = second->geometry();
  return QPoint(line.x() + line.width() + arrow_start_gap, line.y() + line.height() / 2);
}

QPoint PlaceholderItem::arrow_end() const {
  // Always towards the lower right: upwards it would end on the panel's
  // own tabs, which read as what the arrow means.
  return QPoint(width() - arrow_right, height() - arrow_bottom);
}

// The cursor is set on the placeholder, and the label shows it because it has none of its own. The
// release of a mouse button counts as the click, and the event still goes on to the base.
bool PlaceholderItem::eventFilter(QObject* watched, QEvent* event) {
  if (watched == link) {
    if (event->type() == QEvent::Enter) {
      setCursor(Qt::PointingHandCursor);
    } else {
      setCursor(Qt::ArrowCursor);
      if (event->type() == QEvent::MouseButtonRelease) link_activated();
    }
  }
  return ColoredWidget::eventFilter(watched, event);
}

void PlaceholderItem::paintEvent(QPaintEvent* event) {
  const QPoint start = arrow_start();
  const QPoint end = arrow_end();
  const int bend = 1;
  {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    QPainterPath path(start);
    // The first control point is level with the start, so the curve leaves the text horizontally;
    // the second, 20 pixels lower, turns it down. In a width of 280 they lie at x 250 and x 240.
    path.cubicTo(QPointF(width() - 30, start.y()), QPointF(width() - 40, start.y() + bend * 20),
                 end);
    painter.drawPath(path);
  }
  {
    // A fresh painter for the head, so the curve's pen does not outline it. Both painters end with
    // their blocks, before the base's paintEvent(), because a widget can have only one active
    // painter at a time.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.translate(end);
    painter.scale(1, bend);
    // The points are relative to the arrow's end, with the tip at (1, 6): for an end at (250, 180)
    // it lands on (251, 186). With bend at 1 the scaling changes nothing.
    const QPointF head[] = {QPointF(-5, -1), QPointF(1, 6), QPointF(5, 1)};
    painter.drawPolygon(head, 3, Qt::OddEvenFill);
  }
  ColoredWidget::paintEvent(event);
}

TransactionPlaceholder::TransactionPlaceholder(QWidget* parent)
    : PlaceholderItem(picture, text(panel_texts::transactions_placeholder_first),
                      text(panel_texts::transactions_placeholder_second), parent, true) {}

void TransactionPlaceholder::link_activated() {
  auto* window = new IntroWindow;
  // Where the first start shows it, in front of the panel.
  centre_on_primary_screen(window);
  // The window is placed before it is shown, so it does not appear elsewhere first; raising and
  // activating then bring it to the front and ask for the keyboard focus.
  window->show();
  window->raise();
  window->activateWindow();
}

// Passes false for the link, so no filter is installed on the label and no click leads to
// link_activated().
LinkPlaceholder::LinkPlaceholder(QWidget* parent)
    : PlaceholderItem(picture, text(panel_texts::links_placeholder_first),
                      text(panel_texts::links_placeholder_second), parent, false) {}

}  // namespace vorn
