#include "vorn-gui-qt/toolkit/widgets/no_results_item.hh"

#include <QLabel>

#include <gtest/gtest.h>

#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/meta/shared_widget.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/texts.hh"

namespace {

using vorn::ListWidget;
using vorn::NoResultsItem;
namespace styles = vorn::styles;

TEST(NoResultsItemTest, TwoCentredLinesAboveThePictureOnTheListsBackground) {
  const QColor list_background(240, 250, 240);
  ListWidget list(nullptr, ListWidget::Separator{}, list_background);
  auto item = vorn::make_shared_widget<NoResultsItem>();
  list.add_widget(item, ListWidget::top);
  list.show();
  list.resize(320, 300);

  const QList<QLabel*> labels = item->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 3);
  EXPECT_EQ(labels[0]->text(), QString::fromUtf8(vorn::toolkit_texts::no_results_upper));
  EXPECT_EQ(labels[1]->text(), QString::fromUtf8(vorn::toolkit_texts::no_results_lower));
  EXPECT_EQ(labels[0]->palette().color(QPalette::WindowText), styles::result_name.color);
  EXPECT_FALSE(labels[0]->font().bold());
  EXPECT_TRUE(labels[1]->font().bold());
  // The lines and the picture are centred as wholes, one under the other.
  EXPECT_NEAR(labels[0]->geometry().center().x(), item->width() / 2, 1);
  EXPECT_NEAR(labels[1]->geometry().center().x(), item->width() / 2, 1);
  EXPECT_EQ(labels[0]->y(), NoResultsItem::vertical_margin);
  EXPECT_EQ(labels[1]->y(), labels[0]->geometry().bottom() + 1 + NoResultsItem::spacing);
  EXPECT_EQ(labels[2]->y(), labels[1]->geometry().bottom() + 1 + NoResultsItem::spacing +
                                NoResultsItem::picture_gap);
  // The row is as high as its content, whatever height it had before.
  EXPECT_EQ(item->height(), labels[2]->geometry().bottom() + 1 + NoResultsItem::vertical_margin);
  EXPECT_EQ(list.sizeHint().height(), item->height());
  // It does not paint its own colour: the list's shows through.
  EXPECT_FALSE(item->autoFillBackground());
  EXPECT_EQ(item->palette().color(QPalette::Window), list_background);
}

}  // namespace
