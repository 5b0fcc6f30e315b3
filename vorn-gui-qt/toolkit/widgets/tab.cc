/*
 * Draws a title, a counter and a bottom bar, and shows or hides the pages the tab stands for. A
 * click or select() does not activate the tab directly: it asks the strip, which deactivates the
 * other tabs and calls activate() back. Pointer events change only the look, and they ask the
 * strip whether this tab is current, since the tab keeps no such flag.
 */
#include "vorn-gui-qt/toolkit/widgets/tab.hh"

#include <ostream>
#include <utility>

#include <QHBoxLayout>
#include <QPainter>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/widgets/page_indicator.hh"

VIMO_LOG_COMPONENT("vorn.Tab");

namespace vorn {

const char* const Tab::count_pattern =
    "<span style=\"background-color: transparent\">&nbsp;%1</span>";
const QColor Tab::initial_bar(51, 51, 51);

Tab::Tab(PageIndicator* indicator, const QString& title_text, QVector<QWidget*> pages)
    : QWidget(indicator),
      indicator(indicator),
      title(new QLabel(title_text, this)),
      counter(new QLabel(QString::fromUtf8(count_pattern).arg(0), this)),
      page_widgets(std::move(pages)),
      bar(initial_bar) {
  // At the strip's tab height of 36 this leaves 36 - 5 - 7 = 24 pixels for the labels and keeps
  // them clear of the bar.
  setContentsMargins(0, top_margin, 0, bottom_margin);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Equal stretches on both sides keep title and counter centred as a pair.
  layout->addStretch(0);
  layout->addWidget(title);
  styles::tab_count_normal.apply(counter);
  layout->addWidget(counter);
  layout->addStretch(0);
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  set_count(0);
}

QSize Tab::sizeHint() const {
  const int tabs = indicator->tab_count();
  // A strip 320 pixels wide with 4 tabs gives each 80. The tab is built before the strip lists it,
  // so the count can still be 0 here; the base hint then avoids a division by zero.
  const int width = tabs > 0 ? indicator->width() / tabs : QWidget::sizeHint().width();
  return QSize(width, PageIndicator::tab_height);
}

void Tab::print(std::ostream& out) const { out << "Tab(" << title->text().toStdString() << ")"; }

void Tab::set_count(int count) {
  shown_count = static_cast<unsigned>(count);
  if (count != 0) {
    counter->setText(QString::fromUtf8(count_pattern).arg(shown_count));
    counter->show();
  } else {
    counter->hide();
  }
  update();
}

void Tab::activate() {
  VIMO_LOG(3, "%s activated", *this);
  // Pages show before the signal goes out, so a slot connected to activated finds them set
  // visible.
  for (QWidget* page : page_widgets) page->setVisible(true);
  current_look();
  update();
  Q_EMIT activated();
}

void Tab::deactivate() {
  VIMO_LOG(3, "%s deactivated", *this);
  for (QWidget* page : page_widgets) page->setVisible(false);
  normal_look();
  update();
}

void Tab::select() { indicator->set_current(this); }

void Tab::take_look(const TextStyle& title_style, const TextStyle& count_style,
                    const QColor& bar_color) {
  title_style.apply(title);
  count_style.apply(counter);
  bar = bar_color;
  repaint();
}

void Tab::normal_look() {
  take_look(styles::tab_title_normal, styles::tab_count_normal, styles::tab_bar_normal);
}

void Tab::hover_look() {
  // The current tab keeps its look under the pointer.
  if (indicator->is_current(this)) return;
  take_look(styles::tab_title_hover, styles::tab_count_hover, styles::tab_bar_hover);
}

void Tab::current_look() {
  take_look(styles::tab_title_current, styles::tab_count_current, styles::tab_title_current.color);
}

void Tab::enterEvent(QEnterEvent* event) {
  VIMO_LOG(2, "pointer enters %s", *this);
  hover_look();
  setCursor(Qt::PointingHandCursor);
  QWidget::enterEvent(event);
}

void Tab::leaveEvent(QEvent* event) {
  VIMO_LOG(2, "pointer leaves %s", *this);
  // A click may have made the tab current since the pointer entered, so the look to return to is
  // decided now.
  if (indicator->is_current(this)) {
    current_look();
  } else {
    normal_look();
  }
  setCursor(Qt::ArrowCursor);
  QWidget::leaveEvent(event);
}

void Tab::mouseReleaseEvent(QMouseEvent*) { indicator->set_current(this); }

void Tab::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.fillRect(QRect(0, height() - bar_height, width(), bar_height), bar);
}

}  // namespace vorn
