#include "vorn-gui-qt/toolkit/animation/list_widget.hh"

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QMoveEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "vorn-gui-qt/toolkit/animation/scroll_indicator.hh"
#include "vorn-gui-qt/toolkit/meta/shared_widget.hh"
#include "vorn-gui-qt/toolkit/tests/hinted.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"

namespace {

using vorn::IconButton;
using vorn::ListWidget;
using vorn::make_shared_widget;
using vorn::ScrollIndicator;
using vorn_test::Hinted;

const ListWidget::Separator two_lines{{QColor(227, 227, 227), Qt::white}, 15, 15};

std::shared_ptr<QWidget> row(int height, int width = 100) {
  return make_shared_widget<Hinted>(width, height);
}

void wheel(QWidget* widget, int delta) {
  QWheelEvent event(QPointF(5, 5), QPointF(widget->mapToGlobal(QPoint(5, 5))), QPoint(),
                    QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(widget, &event);
}

class ListWidgetTest : public testing::Test {
 protected:
  ListWidgetTest() { list.show(); }

  void fill(int count, int height) {
    for (int i = 0; i < count; ++i) {
      rows.push_back(row(height));
      list.add_widget(rows.back(), ListWidget::bottom);
    }
  }
  /// The top of each listed row.
  std::vector<int> tops() const {
    std::vector<int> result;
    for (const auto& widget : list.widgets()) result.push_back(widget->y());
    return result;
  }

  ListWidget list{nullptr, two_lines, QColor(248, 248, 248)};
  std::vector<std::shared_ptr<QWidget>> rows;
};

TEST_F(ListWidgetTest, StacksRowsWithTheSeparatorGapAndCoversMaxRows) {
  fill(4, 50);
  list.resize(300, 100);
  const int gap = two_lines.lines.size();
  EXPECT_EQ(tops(), (std::vector<int>{0, 50 + gap, 2 * (50 + gap), 3 * (50 + gap)}));
  struct Case {
    int max_rows;
    int preferred;
  };
  const Case cases[] = {{-1, 4 * 50 + 3 * gap}, {1, 50}, {3, 3 * 50 + 2 * gap}, {4, 206}, {9, 206}};
  for (const Case& c : cases) {
    list.set_max_rows(c.max_rows);
    EXPECT_EQ(list.sizeHint().height(), c.preferred) << c.max_rows;
  }
  EXPECT_EQ(list.scroll_indicator()->maximum(), 206);
  EXPECT_EQ(list.sizeHint().width(), 100 + ScrollIndicator::bar_width);
  EXPECT_EQ(list.widgets().front()->width(), 300);
}

TEST_F(ListWidgetTest, TheIndicatorShowsOnlyWhileTheContentIsTaller) {
  fill(4, 50);
  list.show();
  list.resize(300, 206);
  EXPECT_FALSE(list.scroll_indicator()->isVisible());
  list.resize(300, 154);
  EXPECT_TRUE(list.scroll_indicator()->isVisible());
  EXPECT_EQ(list.scroll_indicator()->geometry(),
            QRect(300 - ScrollIndicator::bar_width, 0, ScrollIndicator::bar_width, 154));
  EXPECT_EQ(list.scroll_indicator()->page(), 154);
}

TEST_F(ListWidgetTest, AnEmptyListIsAsWideAsItsIndicator) {
  list.relayout();
  EXPECT_EQ(list.sizeHint(), QSize(ScrollIndicator::bar_width, 0));
  EXPECT_TRUE(list.scroll_indicator()->isHidden());
}

TEST_F(ListWidgetTest, SeparatorEntriesDoNotCountAsRows) {
  fill(2, 50);
  list.add_separator();
  list.add_separator();
  EXPECT_EQ(list.separator_count(), 2);
  EXPECT_EQ(list.widgets().size(), 4);
  rows.push_back(row(50));
  list.add_widget(rows.back(), ListWidget::bottom);
  list.set_max_rows(3);
  // Three rows, two separator lines (2 px each) and the gaps between all five.
  EXPECT_EQ(list.sizeHint().height(), 3 * 50 + 2 * 2 + 4 * 2);
  list.clear();
  EXPECT_EQ(list.separator_count(), 0);
  EXPECT_EQ(list.sizeHint().height(), 0);
}

TEST_F(ListWidgetTest, TheOffsetMovesRowsUpButNotThePreferredHeight) {
  fill(4, 50);
  list.set_max_rows(3);
  list.set_offset(30);
  EXPECT_EQ(tops(), (std::vector<int>{-30, 22, 74, 126}));
  EXPECT_EQ(list.sizeHint().height(), 154);
}

TEST_F(ListWidgetTest, PositionsPutRowsOnTopOrBottomAndRefuseOthers) {
  fill(2, 50);
  auto first = row(10);
  list.add_widget(first, ListWidget::top);
  auto last = row(20);
  list.add_widget(last, ListWidget::bottom);
  EXPECT_EQ(list.index_of(first), 0);
  EXPECT_EQ(list.index_of(last), 3);
  QWidget elsewhere;
  auto refused = std::make_shared<Hinted>(100, 30, &elsewhere);
  list.add_widget(refused, 0);
  list.add_widget(refused, 3);
  EXPECT_EQ(list.index_of(refused), -1);
  EXPECT_EQ(refused->parentWidget(), &elsewhere);
  EXPECT_FALSE(refused->testAttribute(Qt::WA_WState_ExplicitShowHide));
  EXPECT_EQ(list.widgets().size(), 4);
}

// A row that counts the times the list moved it.
class Counted : public Hinted {
 public:
  using Hinted::Hinted;
  int moves = 0;

 protected:
  void moveEvent(QMoveEvent* event) override {
    ++moves;
    Hinted::moveEvent(event);
  }
};

TEST_F(ListWidgetTest, ABurstOfRowsOnTopIsLaidOutOnce) {
  list.resize(300, 120);
  fill(2, 50);
  QCoreApplication::sendPostedEvents(&list, QEvent::LayoutRequest);
  std::vector<std::shared_ptr<Counted>> burst;
  for (int i = 0; i < 30; ++i) {
    burst.push_back(make_shared_widget<Counted>(100, 10));
    list.add_widget(burst.back(), ListWidget::top);
  }
  const int gap = two_lines.lines.size();
  // Whoever asks for the list's size right away (a box that opens to fit
  // it) gets the rows of the burst.
  EXPECT_EQ(list.sizeHint().height(), 30 * (10 + gap) + 2 * 50 + gap);
  QCoreApplication::sendPostedEvents(&list, QEvent::LayoutRequest);
  std::vector<int> expected;
  for (int i = 0; i < 30; ++i) expected.push_back(i * (10 + gap));
  expected.push_back(30 * (10 + gap));
  expected.push_back(30 * (10 + gap) + 50 + gap);
  EXPECT_EQ(tops(), expected);
  // Shown, then laid out once for the burst; not moved again for every row
  // that came on top of it.
  EXPECT_LE(burst.front()->moves, 2);
  EXPECT_EQ(list.scroll_indicator()->maximum(), 30 * (10 + gap) + 2 * 50 + gap);
}

TEST_F(ListWidgetTest, AListedRowCanBeTakenOutAndPutBackWhole) {
  fill(3, 50);
  std::shared_ptr<QWidget> middle = rows[1];
  QPointer<QWidget> alive(middle.get());
  list.set_widget_listed(middle, false);
  EXPECT_EQ(list.index_of(middle), -1);
  EXPECT_TRUE(middle->isHidden());
  EXPECT_EQ(tops(), (std::vector<int>{0, 52}));
  list.set_widget_listed(row(50), false);
  EXPECT_EQ(list.widgets().size(), 2);
  list.set_widget_listed(middle, true);
  EXPECT_EQ(list.index_of(middle), 2);
  EXPECT_FALSE(middle->isHidden());
  EXPECT_EQ(tops(), (std::vector<int>{0, 52, 104}));
  ASSERT_TRUE(alive);
}

TEST_F(ListWidgetTest, HighlightWrapsAroundAndIgnoresAnEmptyList) {
  list.highlight(0);
  list.highlight(5);
  fill(3, 50);
  list.highlight(3);
  EXPECT_EQ(rows[0]->styleSheet(), ListWidget::highlight_style);
  list.highlight(1);
  EXPECT_TRUE(rows[0]->styleSheet().isEmpty());
  EXPECT_EQ(rows[1]->styleSheet(), ListWidget::highlight_style);
  // A row put on top moves the highlighted one down; the next highlight
  // still clears the row that had it.
  auto top = row(50);
  list.add_widget(top, ListWidget::top);
  list.highlight(0);
  EXPECT_EQ(top->styleSheet(), ListWidget::highlight_style);
  EXPECT_TRUE(rows[1]->styleSheet().isEmpty());
}

TEST_F(ListWidgetTest, ClearedRowsAreDeletedOnlyOnceControlReturns) {
  fill(2, 50);
  QPointer<QWidget> first(rows[0].get());
  rows.clear();
  list.clear();
  EXPECT_TRUE(first);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
}

TEST_F(ListWidgetTest, ARowLetGoOfDoesNotShowBetweenTheRowsThatFollow) {
  // The empty list's placeholder: a tall row painted in a colour of its
  // own, let go of when the first real rows come, its deletion deferred.
  auto placeholder = row(200);
  placeholder->setAutoFillBackground(true);
  placeholder->setStyleSheet(QStringLiteral("background: red"));
  list.add_widget(placeholder, ListWidget::bottom);
  list.resize(300, 200);
  placeholder.reset();
  list.clear();
  fill(3, 40);
  const QImage picture = list.grab().toImage();
  // Under each row its two separator lines, inset on both sides; the rows
  // themselves are see-through: the list's own colour shows, never red.
  const QColor background(248, 248, 248);
  for (int y : {0, 20, 39, 42, 81, 130, 190}) {
    EXPECT_EQ(picture.pixelColor(5, y), background) << y;
    EXPECT_EQ(picture.pixelColor(150, y), background) << y;
  }
  for (int top : {40, 82}) {
    EXPECT_EQ(picture.pixelColor(150, top), two_lines.lines[0]) << top;
    EXPECT_EQ(picture.pixelColor(150, top + 1), two_lines.lines[1]) << top;
    EXPECT_EQ(picture.pixelColor(5, top), background) << top;
  }
}

TEST_F(ListWidgetTest, ARowThatRemovesItselfInItsOwnSignalOutlivesTheSignal) {
  // The remove button of a row takes the row out of the list and drops the
  // last reference while its click is still being delivered.
  std::shared_ptr<IconButton> remove;
  remove = make_shared_widget<IconButton>(QString(), nullptr, QSize(-1, -1), [&] {
    list.set_widget_listed(remove, false);
    remove.reset();
  });
  QPointer<IconButton> alive(remove.get());
  list.add_widget(remove, ListWidget::bottom);
  alive->resize(20, 20);
  QTest::mouseClick(alive, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(list.widgets().isEmpty());
  ASSERT_TRUE(alive);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(alive);
}

TEST_F(ListWidgetTest, ARowItsListDeletedFirstIsLeftAlone) {
  auto* owner = new ListWidget;
  std::shared_ptr<QWidget> kept = row(20);
  owner->add_widget(kept, ListWidget::bottom);
  QPointer<QWidget> alive(kept.get());
  delete owner;
  EXPECT_FALSE(alive);
  kept.reset();
}

TEST_F(ListWidgetTest, WheelNotchesScrollWithinTheContent) {
  fill(8, 50);
  list.show();
  list.resize(300, 154);
  ScrollIndicator* indicator = list.scroll_indicator();
  const int content = 8 * 50 + 7 * 2;
  // Half a notch down does nothing yet; the second half scrolls 120.
  wheel(&list, -60);
  EXPECT_EQ(indicator->target(), 0);
  wheel(&list, -60);
  EXPECT_EQ(indicator->target(), 120);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.offset() == 120; }, 2000));
  EXPECT_EQ(list.widgets().front()->y(), -120);
  // Far down stops where the last page shows; far up at the top.
  for (int i = 0; i < 10; ++i) wheel(&list, -120);
  EXPECT_EQ(indicator->target(), content - 154);
  for (int i = 0; i < 10; ++i) wheel(&list, 120);
  EXPECT_EQ(indicator->target(), 0);
}

TEST_F(ListWidgetTest, ShrinkingContentRescalesTheScrollTarget) {
  ScrollIndicator indicator;
  indicator.set_maximum(400);
  indicator.set_page(100);
  indicator.scroll_to(150, 0);
  EXPECT_EQ(indicator.target(), 150);
  indicator.set_maximum(200);
  EXPECT_EQ(indicator.target(), 75);
  ASSERT_TRUE(QTest::qWaitFor([&] { return indicator.value() == 75; }, 2000));
}

}  // namespace
