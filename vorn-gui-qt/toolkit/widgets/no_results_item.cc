/*
 * Builds a fixed column of two text lines and a picture, once, in the constructor; afterwards only
 * the height hint is computed, from the layout.
 */
#include "vorn-gui-qt/toolkit/widgets/no_results_item.hh"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>

#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/texts.hh"

namespace vorn {

const QColor NoResultsItem::own_color(254, 254, 254);
const QString NoResultsItem::picture_path = QStringLiteral(":/send/no-results");

namespace {

QString translated(const char* text) {
  // The class has no Q_OBJECT, so tr() would look under a base class's context; this names its
  // own.
  return QCoreApplication::translate("vorn::NoResultsItem", text);
}

}  // namespace

NoResultsItem::NoResultsItem(QWidget* parent)
    : ColoredWidget(parent, own_color, false), layout(new QVBoxLayout(this)) {
  setAutoFillBackground(false);
  layout->setSpacing(spacing);
  layout->setContentsMargins(0, vertical_margin, 0, vertical_margin);
  auto* upper = new QLabel(translated(toolkit_texts::no_results_upper), this);
  styles::result_name.apply(upper);
  layout->addWidget(upper, 0, Qt::AlignCenter);
  auto* lower = new QLabel(translated(toolkit_texts::no_results_lower), this);
  styles::result_name_bold.apply(lower);
  layout->addWidget(lower, 0, Qt::AlignCenter);
  auto* picture = new QLabel(this);
  picture->setPixmap(QPixmap(picture_path));
  // This adds to the layout's own spacing: the picture sits 5 + 7 = 12 pixels below the text.
  layout->addSpacing(picture_gap);
  layout->addWidget(picture, 0, Qt::AlignCenter);
}

QSize NoResultsItem::sizeHint() const {
  // The layout's minimum includes the 20-pixel margins above and below.
  return QSize(ColoredWidget::sizeHint().width(), layout->minimumSize().height());
}

}  // namespace vorn
