/*
 * Drives a strip of tabs and the pages behind it, and checks that page visibility, the current
 * index and the tab colours move together. The fixture builds three tabs with one page each in a
 * shown window, and expect_current holds that whole state against a single index, so a test can
 * move the selection and check the outcome in one call. Signal spies cover activation, and
 * simulated enter, leave and click events cover the mouse. The last two tests build strips of
 * their own, one without tabs and one whose tabs have no pages.
 */
#include "vorn-gui-qt/toolkit/widgets/page_indicator.hh"

#include <functional>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "vorn-gui-qt/toolkit/tests/events.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/widgets/tab.hh"

namespace {

using vorn::PageIndicator;
using vorn::Tab;
namespace styles = vorn::styles;

// Reads the palette role that a QLabel draws plain text with, so title colours can be compared
// without painting.
QColor text_colour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

class PageIndicatorTest : public testing::Test {
 protected:
  PageIndicatorTest() {
    for (int i = 0; i < 3; ++i) {
      pages[i] = new QWidget(&window);
      tabs[i] = strip->add_page(QStringLiteral("Page %1").arg(i), pages[i]);
    }
    // Shown last, because a child reports isVisible() only while its window is shown, and a child
    // added to a window already on screen stays hidden until it is shown itself.
    window.show();
  }

  /// Which pages show, and which tab the strip holds current.
  void expect_current(int index) {
    EXPECT_EQ(strip->current_index(), index);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(pages[i]->isVisible(), i == index) << "page " << i;
      EXPECT_EQ(strip->is_current(tabs[i]), i == index) << "tab " << i;
      EXPECT_EQ(text_colour(tabs[i]->title_label()),
                i == index ? styles::tab_title_current.color : styles::tab_title_normal.color)
          << "tab " << i;
    }
  }

  // Declared before the strip, since members are initialised in order and the strip's initialiser
  // takes this address. The pages are its children and are deleted with it.
  QWidget window;
  PageIndicator* strip = new PageIndicator(&window);
  QWidget* pages[3];
  Tab* tabs[3];
};

TEST_F(PageIndicatorTest, TheFirstTabIsCurrentAndTheSelectionWraps) {
  expect_current(0);
  EXPECT_EQ(tabs[0]->bar_color(), styles::tab_title_current.color);
  EXPECT_EQ(tabs[1]->bar_color(), styles::tab_bar_normal);
  // A local copy lets the [=] lambdas capture the pointer itself instead of the fixture's this.
  PageIndicator* const indicator = strip;
  // Each move starts where the last one ended: 0 to 1 to 2, past the end to 0, back past the start
  // to 2, then 1, and select_first() returns to 0.
  const struct {
    std::function<void()> move;
    int expected;
  } steps[] = {
      {[=] { indicator->next(); }, 1},     {[=] { indicator->next(); }, 2},
      {[=] { indicator->next(); }, 0},     {[=] { indicator->previous(); }, 2},
      {[=] { indicator->previous(); }, 1}, {[=] { indicator->select_first(); }, 0},
  };
  for (const auto& step : steps) {
    step.move();
    expect_current(step.expected);
  }
}

TEST_F(PageIndicatorTest, ClickingTheCurrentTabActivatesItAgain) {
  QSignalSpy activated(tabs[0], &Tab::activated);
  // Hiding the page directly leaves tab 0 current, so the page can come back only if a click on
  // the current tab runs the selection again.
  pages[0]->hide();
  QTest::mouseClick(tabs[0], Qt::LeftButton);
  EXPECT_EQ(activated.count(), 1);
  EXPECT_TRUE(pages[0]->isVisible());
  QSignalSpy second(tabs[1], &Tab::activated);
  QTest::mouseClick(tabs[1], Qt::LeftButton);
  EXPECT_EQ(second.count(), 1);
  expect_current(1);
}

TEST_F(PageIndicatorTest, TabsShareTheStripsWidth) {
  // Three tabs share 300 pixels, 100 each; the fourth, added without pages, brings the share down
  // to 300 / 4 = 75.
  strip->resize(300, 40);
  EXPECT_EQ(tabs[0]->sizeHint(), QSize(100, PageIndicator::tab_height));
  strip->add_page(QStringLiteral("Fourth"), QVector<QWidget*>{});
  EXPECT_EQ(tabs[0]->sizeHint(), QSize(75, PageIndicator::tab_height));
  EXPECT_EQ(strip->sizeHint().width(), PageIndicator::preferred_width);
}

TEST_F(PageIndicatorTest, HoverChangesTheLookOfOtherTabsOnly) {
  vorn_test::enter(tabs[1]);
  EXPECT_EQ(text_colour(tabs[1]->title_label()), styles::tab_title_hover.color);
  EXPECT_EQ(tabs[1]->bar_color(), styles::tab_bar_hover);
  EXPECT_EQ(tabs[1]->cursor().shape(), Qt::PointingHandCursor);
  vorn_test::leave(tabs[1]);
  EXPECT_EQ(text_colour(tabs[1]->title_label()), styles::tab_title_normal.color);
  EXPECT_EQ(tabs[1]->cursor().shape(), Qt::ArrowCursor);
  // Tab 0 is current: hovering changes its cursor, but its title keeps the current colour both on
  // enter and on leave.
  vorn_test::enter(tabs[0]);
  EXPECT_EQ(text_colour(tabs[0]->title_label()), styles::tab_title_current.color);
  EXPECT_EQ(tabs[0]->cursor().shape(), Qt::PointingHandCursor);
  vorn_test::leave(tabs[0]);
  EXPECT_EQ(text_colour(tabs[0]->title_label()), styles::tab_title_current.color);
}

TEST_F(PageIndicatorTest, TheCounterShowsOnlyNonZeroCounts) {
  Tab* tab = tabs[1];
  // isHidden() asks about the label's own state, where isVisible() would also depend on its
  // ancestors.
  EXPECT_TRUE(tab->count_label()->isHidden());
  tab->set_count(3);
  EXPECT_FALSE(tab->count_label()->isHidden());
  EXPECT_TRUE(tab->count_label()->text().contains(QStringLiteral("3")));
  tab->set_count(0);
  EXPECT_TRUE(tab->count_label()->isHidden());
  tab->set_count(12);
  EXPECT_TRUE(tab->count_label()->text().contains(QStringLiteral("12")));
  EXPECT_EQ(tab->count(), 12u);
}

// With no tabs there is nothing to wrap to, so the moves must do nothing. The index is still 0
// then, which means that only current_tab() tells an empty strip from one on its first tab.
TEST(PageIndicatorEmpty, MovesNothing) {
  PageIndicator strip;
  strip.next();
  strip.previous();
  strip.select_first();
  EXPECT_EQ(strip.current_tab(), nullptr);
  EXPECT_EQ(strip.current_index(), 0);
}

TEST(TabPages, ATabWithoutPagesStillChangesItsLookAndSignals) {
  PageIndicator strip;
  Tab* first = strip.add_page(QStringLiteral("One"), QVector<QWidget*>{});
  Tab* second = strip.add_page(QStringLiteral("Two"), QVector<QWidget*>{});
  QSignalSpy activated(second, &Tab::activated);
  // Selects through the tab, not the strip; the first tab must still fall back to the normal bar
  // colour.
  second->select();
  EXPECT_EQ(activated.count(), 1);
  EXPECT_EQ(second->bar_color(), styles::tab_title_current.color);
  EXPECT_EQ(first->bar_color(), styles::tab_bar_normal);
}

}  // namespace
