#include "vorn-gui-qt/intro/intro_window.hh"

#include <map>

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "vorn-gui-qt/intro/texts.hh"

namespace {

using vorn::IntroWindow;

class IntroWindowTest : public testing::Test {
 protected:
  IntroWindowTest() { window->show(); }
  ~IntroWindowTest() override { delete window.data(); }

  /// Exactly the current page shows, and the buttons fit it.
  void expect_page(int index) {
    ASSERT_EQ(window->current_page(), index);
    for (int i = 0; i < window->page_count(); ++i) {
      EXPECT_EQ(window->page(i)->isVisible(), i == index) << "page " << i;
    }
    EXPECT_EQ(window->page_dots()->current(), static_cast<unsigned>(index));
    EXPECT_EQ(window->back_button()->isEnabled(), index != 0);
    const bool last = index == window->page_count() - 1;
    EXPECT_EQ(window->forward_button()->text(),
              QString::fromUtf8(last ? vorn::intro_texts::finish : vorn::intro_texts::next));
  }
  void key(Qt::Key key) { QTest::keyClick(window, key); }

  QPointer<IntroWindow> window = new IntroWindow;
};

TEST_F(IntroWindowTest, StartsOnTheFeaturesPageAtItsFixedSize) {
  EXPECT_EQ(window->page_count(), 6);
  EXPECT_EQ(window->size(), QSize(IntroWindow::window_width, IntroWindow::window_height));
  expect_page(0);
  EXPECT_EQ(window->page_dots()->size(), QSize(109, 24));
  EXPECT_EQ(window->forward_button()->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(window->back_button()->focusPolicy(), Qt::NoFocus);
}

TEST_F(IntroWindowTest, TheFeatureTextsOfARowStartOnOneLine) {
  // Each text is as tall as its lines, from the top of its row: a shorter
  // text beside a longer one does not float to the middle.
  std::map<int, int> texts_per_top;
  for (QLabel* label : window->page(0)->findChildren<QLabel*>()) {
    if (!label->wordWrap()) continue;
    EXPECT_EQ(label->height(), label->heightForWidth(label->width()))
        << label->text().toStdString();
    ++texts_per_top[label->y()];
  }
  EXPECT_EQ(
      (std::map<int, int>{{texts_per_top.begin()->first, 2}, {texts_per_top.rbegin()->first, 2}}),
      texts_per_top);
}

TEST_F(IntroWindowTest, KeysAndButtonsPageAndWrapAroundWithoutFinishing) {
  QSignalSpy finished(window, &IntroWindow::finished);
  const struct {
    const char* what;
    std::function<void()> act;
    int page;
  } steps[] = {
      {"Left on the first page", [&] { key(Qt::Key_Left); }, 5},
      {"Right on the last page", [&] { key(Qt::Key_Right); }, 0},
      {"forward button", [&] { window->forward_button()->click(); }, 1},
      {"Right", [&] { key(Qt::Key_Right); }, 2},
      {"back button", [&] { window->back_button()->click(); }, 1},
      {"Left", [&] { key(Qt::Key_Left); }, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    expect_page(step.page);
  }
  EXPECT_EQ(finished.count(), 0);
}

TEST_F(IntroWindowTest, TheForwardButtonOnTheLastPageFinishesOnce) {
  QSignalSpy finished(window, &IntroWindow::finished);
  for (int i = 0; i < 5; ++i) window->forward_button()->click();
  expect_page(5);
  EXPECT_EQ(finished.count(), 0);
  window->forward_button()->click();
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(window->isHidden());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

TEST_F(IntroWindowTest, ClosingTheWindowFinishesTheTour) {
  QSignalSpy finished(window, &IntroWindow::finished);
  key(Qt::Key_Right);
  window->close();
  EXPECT_EQ(finished.count(), 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

TEST_F(IntroWindowTest, AnAnimationPageStartsFromItsFirstFrameWhenShown) {
  auto* page = dynamic_cast<IntroWindow::AnimationPage*>(window->page(1));
  ASSERT_NE(page, nullptr);
  QMovie* movie = page->animation();
  if (!movie->isValid() || movie->frameCount() < 2) GTEST_SKIP() << "no animation in the bundle";
  key(Qt::Key_Right);
  EXPECT_EQ(movie->state(), QMovie::Running);
  ASSERT_TRUE(QTest::qWaitFor([&] { return movie->currentFrameNumber() > 0; }, 3000));
  key(Qt::Key_Right);
  EXPECT_NE(movie->state(), QMovie::Running);
  key(Qt::Key_Left);
  EXPECT_EQ(movie->currentFrameNumber(), 0);
}

}  // namespace
