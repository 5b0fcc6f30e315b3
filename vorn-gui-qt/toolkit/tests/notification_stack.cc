/*
 * Drives a NotificationStack with real MessagePopup windows and checks where they sit, which of
 * them wait, and when they close. A popup enters through add, shows at once or waits for a free
 * place, counts down while the pointer is off it, and is deleted through the event loop after it
 * closes. The stack reacts to that by moving the others up and showing the next one waiting.
 * Positions are computed from the screen's available area, so the tests do not depend on its size.
 * Because deletion is deferred, popups that may go are held in a QPointer and awaited with gone().
 */
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

#include <algorithm>

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "vorn-gui-qt/toolkit/tests/events.hh"
#include "vorn-gui-qt/toolkit/text/wrapped_text.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"
#include "vorn-gui-qt/toolkit/widgets/wrapping_label.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/popup.hh"

namespace {

using vorn::MessagePopup;
using vorn::NotificationStack;
using vorn::Popup;

// Gives each test its own stack and a record of the popups it made, so nothing carries over
// through the process-wide instance.
class NotificationStackTest : public testing::Test {
 protected:
  // This body runs before the members are destroyed, so the stack still exists while the remaining
  // popups go. Those that already deleted themselves read as null here, and deleting null does
  // nothing.
  ~NotificationStackTest() override {
    for (const QPointer<MessagePopup>& popup : made) delete popup.data();
  }

  /// A message popup shown through the stack. It is kept off the screen:
  /// the offscreen platform tells every new window that the pointer
  /// entered it, which would hold its countdown.
  MessagePopup* show(const QString& text, int timeout_ms = 60000) {
    // The long default timeout keeps a popup from expiring in the middle of a test that is not
    // about time.
    auto* popup = new MessagePopup(QStringLiteral("Title"), text, timeout_ms, QPixmap());
    popup->setAttribute(Qt::WA_DontShowOnScreen);
    stack.add(popup);
    made.append(popup);
    return popup;
  }
  static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  /// Where the stack puts the popup that follows `above` (or the first).
  static QPoint place(const QWidget* popup, int above_bottom) {
    // QRect::right() is the last column inside, hence the + 1. For example, with an area ending at
    // column 1919, a spacing of 10 and a width of 300, x is 1919 + 1 - 10 - 300 = 1610.
    return QPoint(area().right() + 1 - NotificationStack::default_spacing - popup->width(),
                  above_bottom + NotificationStack::default_spacing);
  }
  static bool gone(const QPointer<MessagePopup>& popup) {
    // Runs the event loop until the popup is deleted, for at most five seconds. Timers and
    // deferred deletions of other popups also run meanwhile.
    return QTest::qWaitFor([&] { return popup.isNull(); }, 5000);
  }

  NotificationStack stack{NotificationStack::default_max_visible,
                          NotificationStack::default_spacing};
  QList<QPointer<MessagePopup>> made;
};

TEST_F(NotificationStackTest, StacksFromTheTopRightOfTheAvailableArea) {
  MessagePopup* first = show(QStringLiteral("first"));
  MessagePopup* second =
      show(QStringLiteral("second, a longer text that wraps onto a second line"));
  MessagePopup* third = show(QStringLiteral("third"));
  EXPECT_EQ(first->pos(), place(first, area().top()));
  // bottom() is the last row inside the popup, so + 1 gives the edge from which the spacing is
  // measured.
  EXPECT_EQ(second->pos(), place(second, first->geometry().bottom() + 1));
  EXPECT_EQ(third->pos(), place(third, second->geometry().bottom() + 1));
  EXPECT_EQ(first->width(), Popup::popup_width);
  EXPECT_EQ(first->geometry().right(), area().right() - NotificationStack::default_spacing);
  EXPECT_EQ(stack.popups().size(), 3);
}

TEST_F(NotificationStackTest, PopupsKeepClearOfTheTrayIcon) {
  // A tray over the available area (a dock without a strut): its icon at
  // the top right, where the first popup would go, or elsewhere.
  const QRect a = area();
  // The left-edge row is the tightest case: its icon starts at right - spacing - width - 10 and is
  // 12 wide, so its last column is right - spacing - width + 1, exactly the popup's first column.
  // One shared column is enough to move the stack down.
  struct Row {
    const char* name;
    QRect icon;
    bool moved;  // whether the stack starts below the icon
  } rows[] = {
      {"top right corner", QRect(a.right() - 40, a.top(), 24, 24), true},
      {"on the first popup's left edge",
       QRect(a.right() - NotificationStack::default_spacing - Popup::popup_width - 10, a.top() + 20,
             12, 12),
       true},
      {"bottom right corner", QRect(a.right() - 40, a.bottom() - 24, 24, 24), false},
      {"top left corner", QRect(a.left(), a.top(), 24, 24), false},
      {"none", QRect(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QObject tray;
    // Registered before the popups are shown, since they are checked without a relayout. The tray
    // dies at the end of each round, and the next round registers its own.
    stack.keep_clear_of(&tray, [&] { return row.icon; });
    MessagePopup* first = show(QStringLiteral("first"));
    MessagePopup* second = show(QStringLiteral("second, a text that wraps onto a second line"));
    for (MessagePopup* popup : {first, second})
      EXPECT_FALSE(popup->frameGeometry().intersects(row.icon));
    EXPECT_EQ(first->pos(), place(first, row.moved ? row.icon.bottom() + 1 : a.top()));
    EXPECT_EQ(second->pos(), place(second, first->geometry().bottom() + 1));
    // The popups of this round must go before the next, or the next first popup would be placed
    // under them.
    for (const QPointer<MessagePopup>& popup : made) delete popup.data();
    made.clear();
  }
  // An area whose owner is gone asks for nothing.
  {
    // The tray is destroyed at the closing brace, after which its rectangle must no longer be
    // asked for, although the callback could still return one.
    QObject tray;
    stack.keep_clear_of(&tray, [&] { return rows[0].icon; });
  }
  EXPECT_TRUE(stack.kept_clear().isNull());
  MessagePopup* alone = show(QStringLiteral("alone"));
  EXPECT_EQ(alone->pos(), place(alone, a.top()));
}

TEST_F(NotificationStackTest, PopupsGoBesideAnOpenPanelAndBackWhenItCloses) {
  // The tray panel open at the top right, 320 pixels wide, under the icon.
  const QRect a = area();
  // The panel's right edge lies 11 columns inside the area, so popups in their usual corner would
  // overlap it.
  QRect panel(a.right() - 330, a.top() + 30, 320, 400);
  QObject owner;
  stack.keep_beside(&owner, [&] { return panel; });
  MessagePopup* first = show(QStringLiteral("first"));
  MessagePopup* second = show(QStringLiteral("second"));
  for (MessagePopup* popup : {first, second}) {
    EXPECT_FALSE(popup->frameGeometry().intersects(panel));
    // The last - 1 leaves exactly the spacing free: with the panel at column 1000 and a spacing of
    // 10, the popup ends at 989 and columns 990 to 999 stay empty.
    EXPECT_EQ(popup->geometry().right(), panel.left() - NotificationStack::default_spacing - 1);
  }
  // The panel shifts popups sideways only; their height on the screen is the same as without it.
  EXPECT_EQ(first->y(), place(first, a.top()).y());
  // The panel closes: the popups go back to their corner.
  panel = QRect();
  // An empty rectangle means there is no panel. Changing a plain variable notifies nobody, so the
  // stack has to be told to look again.
  stack.relayout();
  EXPECT_EQ(first->pos(), place(first, a.top()));
  EXPECT_EQ(second->pos(), place(second, first->geometry().bottom() + 1));
}

TEST_F(NotificationStackTest, PopupsFollowAPanelWindowThatMovesInAfterItShowed) {
  // A window's first show may come before it is placed: shown at the left,
  // it then moves to the top right, where the popup shown meanwhile sits.
  const QRect a = area();
  QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  panel.setGeometry(a.left() + 10, a.top() + 30, 320, 400);
  // Here the owner is the panel window itself. The test never calls relayout, so the stack must
  // notice the move, the resize and the hide on its own.
  stack.keep_beside(&panel, [&] { return panel.isVisible() ? panel.frameGeometry() : QRect(); });
  panel.show();
  MessagePopup* notice = show(QStringLiteral("Running"));
  EXPECT_EQ(notice->pos(), place(notice, a.top())) << "nothing to keep beside yet";
  panel.move(a.right() - 330, a.top() + 10);
  EXPECT_FALSE(notice->frameGeometry().intersects(panel.frameGeometry()))
      << "the popup stayed under the panel that moved onto it";
  EXPECT_EQ(notice->geometry().right(),
            panel.frameGeometry().left() - NotificationStack::default_spacing - 1);
  // Taller, and then gone: the popup follows each time.
  panel.resize(320, 600);
  EXPECT_FALSE(notice->frameGeometry().intersects(panel.frameGeometry()));
  panel.hide();
  EXPECT_EQ(notice->pos(), place(notice, a.top())) << "back in its corner";
}

TEST_F(NotificationStackTest, AMessageLeavesNoWordAloneOnItsLastLine) {
  for (const char* text :
       {"The link to holiday.jpg is on your clipboard.",
        "3 people sent you files. Open the tray panel to accept or decline them.",
        "Its address is on the clipboard: paste it anywhere."}) {
    MessagePopup* popup = show(QString::fromUtf8(text));
    // Lets pending layout work finish, so that the label's width and height are final when they
    // are measured.
    QCoreApplication::processEvents();
    QLabel* label = popup->text();
    const QStringList lines =
        vorn::wrapped_lines(label->text(), label->font(), label->contentsRect().width());
    // A space in the last line means it holds at least two words. A text that fits on one line has
    // nothing to balance.
    EXPECT_TRUE(lines.size() == 1 || lines.back().contains(QLatin1Char(' ')))
        << lines.join(QLatin1Char('|')).toStdString();
    // The label must be at least as tall as its text needs at this width, or the last line would
    // be cut.
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << text;
    EXPECT_TRUE(popup->rect().contains(label->geometry())) << text;
  }
}

TEST_F(NotificationStackTest, AFourthPopupWaitsUntilOneOfTheThreeGoes) {
  QPointer<MessagePopup> oldest = show(QStringLiteral("one"));
  MessagePopup* second = show(QStringLiteral("two"));
  show(QStringLiteral("three"));
  MessagePopup* fourth = show(QStringLiteral("four"));
  EXPECT_TRUE(oldest->isVisible()) << "a shown popup keeps its time";
  EXPECT_FALSE(fourth->isVisible());
  EXPECT_TRUE(stack.waiting(fourth));
  EXPECT_TRUE(stack.pending(fourth));
  EXPECT_FALSE(fourth->counting_down()) << "its time begins when it shows";
  EXPECT_EQ(stack.popups().size(), 4);
  oldest->close();
  // Closing ends the pending state at once, while the object lives on until the event loop deletes
  // it; only after that is its place expected to be taken.
  EXPECT_FALSE(stack.pending(oldest));
  ASSERT_TRUE(gone(oldest));
  EXPECT_TRUE(fourth->isVisible());
  EXPECT_FALSE(stack.waiting(fourth));
  EXPECT_TRUE(fourth->counting_down());
  // Of the 60000 ms given by show(), more than 55000 must remain; the margin allows for a slow
  // test machine.
  EXPECT_GT(fourth->remaining_ms(), fourth->timeout() - 5000);
  EXPECT_EQ(second->pos(), place(second, area().top()));
  EXPECT_EQ(stack.popups().back(), fourth);
  // The list is now two, three, four, so index 1 is the popup directly above the fourth.
  EXPECT_EQ(fourth->pos(), place(fourth, stack.popups()[1]->geometry().bottom() + 1));
}

TEST_F(NotificationStackTest, APopupClosedWhileItWaitsNeverShows) {
  QPointer<MessagePopup> first = show(QStringLiteral("one"));
  show(QStringLiteral("two"));
  show(QStringLiteral("three"));
  QPointer<MessagePopup> waiting = show(QStringLiteral("no longer news"));
  // Closing a waiting popup must take it out of the queue. Four were added and two are closed, so
  // two remain; a leftover entry would make it three when a place falls free.
  waiting->close();
  ASSERT_TRUE(gone(waiting));
  first->close();
  ASSERT_TRUE(gone(first));
  EXPECT_EQ(stack.popups().size(), 2);
}

TEST_F(NotificationStackTest, ABurstShowsAFewTheRestInTurnAndDropsItsOldestBeyondTheCeiling) {
  // Added within one turn of the event loop: the first few show, the rest
  // wait without a window, and past the ceiling the oldest waiting go.
  const int visible = NotificationStack::default_max_visible;
  const int dropped = 5;
  QList<QPointer<MessagePopup>> burst;
  // With three visible and five dropped, indices 0 to 2 show, 3 to 7 are dropped and 8 onwards
  // wait.
  for (int i = 0; i < visible + NotificationStack::default_max_waiting + dropped; ++i)
    burst.append(show(QString::number(i)));
  for (int i = 0; i < burst.size(); ++i) {
    SCOPED_TRACE(i);
    // The dropped popups can still be asked here because no event loop has run since they were
    // added; their deletion is awaited below.
    EXPECT_EQ(i < visible, burst[i]->isVisible());
    EXPECT_EQ(i >= visible + dropped, stack.waiting(burst[i]));
  }
  EXPECT_EQ(burst.front()->pos(), place(burst.front(), area().top()));
  for (int i = visible; i < visible + dropped; ++i) ASSERT_TRUE(gone(burst[i])) << i;
  // The first shown goes: the oldest still waiting takes its turn.
  burst.front()->close();
  ASSERT_TRUE(gone(burst.front()));
  // With three visible this is index 8, the oldest survivor, and index 9 keeps waiting: the queue
  // is served in order of arrival.
  EXPECT_TRUE(burst[visible + dropped]->isVisible());
  EXPECT_TRUE(stack.waiting(burst[visible + dropped + 1]));
}

TEST_F(NotificationStackTest, ThePointerHoldsAPopupAndLeavingClosesItASecondLater) {
  QPointer<MessagePopup> popup = show(QStringLiteral("held"), 300);
  vorn_test::enter(popup);
  EXPECT_FALSE(popup->counting_down());
  // Longer than the popup's 300 ms, so it would be gone by now if the pointer did not hold it.
  QTest::qWait(500);
  ASSERT_FALSE(popup.isNull());
  EXPECT_TRUE(popup->isVisible());
  vorn_test::leave(popup);
  EXPECT_TRUE(popup->counting_down());
  EXPECT_LE(popup->remaining_ms(), Popup::after_leave_ms);
  EXPECT_TRUE(gone(popup));
  EXPECT_TRUE(stack.popups().isEmpty());
}

// A popup above the one the pointer rests on closes by itself: the one
// under the pointer stays where it is (its buttons do not slide away from
// a click on its way), one that comes meanwhile goes under the lowest, and
// the stack closes up once the pointer has left.
TEST_F(NotificationStackTest, NothingMovesWhileThePointerRestsOnAPopup) {
  QPointer<MessagePopup> above = show(QStringLiteral("above"), 200);
  MessagePopup* rested = show(QStringLiteral("rested on"));
  const QPoint where = rested->pos();
  // The pointer must be on this popup before the upper one's 200 ms run out, as that is the moment
  // when the stack would otherwise close up.
  vorn_test::enter(rested);
  ASSERT_TRUE(gone(above));
  EXPECT_EQ(rested->pos(), where);
  MessagePopup* later = show(QStringLiteral("later"));
  // The newcomer goes under the lowest popup, not into the gap left at the top, which would put it
  // out of order.
  EXPECT_EQ(later->pos(), place(later, rested->geometry().bottom() + 1));
  vorn_test::leave(rested);
  // No event loop runs between the leave and this check, so the stack closes up within the leave
  // itself.
  EXPECT_EQ(rested->pos(), place(rested, area().top()));
  EXPECT_EQ(later->pos(), place(later, rested->geometry().bottom() + 1));
}

// On its way to a button of the popup below, the pointer leaves the one it
// rested on: neither moves until it has left both.
TEST_F(NotificationStackTest, ThePointerGoingOnToAnotherPopupMovesNothing) {
  QPointer<MessagePopup> above = show(QStringLiteral("above"), 200);
  MessagePopup* rested = show(QStringLiteral("rested on"));
  vorn_test::enter(rested);
  ASSERT_TRUE(gone(above));
  MessagePopup* below = show(QStringLiteral("below"));
  const QPoint rested_at = rested->pos();
  const QPoint below_at = below->pos();
  // The real cursor is put on the lower popup before the leave is sent, so at that moment the
  // pointer is already over another popup and the gap above must stay open.
  QCursor::setPos(below->geometry().center());
  vorn_test::leave(rested);
  EXPECT_EQ(rested->pos(), rested_at);
  EXPECT_EQ(below->pos(), below_at);
  vorn_test::enter(below);
  // Now the cursor is at the far corner, clear of both popups, so this leave does let the stack
  // close up.
  QCursor::setPos(area().bottomLeft());
  vorn_test::leave(below);
  EXPECT_EQ(rested->pos(), place(rested, area().top()));
  EXPECT_EQ(below->pos(), place(below, rested->geometry().bottom() + 1));
}

TEST_F(NotificationStackTest, APopupThePointerPassedOverKeepsTheTimeItHadLeft) {
  QPointer<MessagePopup> popup = show(QStringLiteral("five seconds"), 5000);
  vorn_test::enter(popup);
  vorn_test::leave(popup);
  // Leaving does not shorten a countdown that had plenty left: more than 4000 of the 5000 ms
  // remain. The held popup with 300 ms, by contrast, gets no more than after_leave_ms.
  EXPECT_GT(popup->remaining_ms(), 5000 - 1000);
  EXPECT_LE(popup->remaining_ms(), 5000);
}

TEST_F(NotificationStackTest, AnUntouchedPopupClosesWhenItsTimeIsUp) {
  QPointer<MessagePopup> popup = show(QStringLiteral("brief"), 200);
  EXPECT_TRUE(popup->counting_down());
  EXPECT_TRUE(gone(popup));
}

TEST_F(NotificationStackTest, AClickClosesThePopupAndIsRelayedOnce) {
  QSignalSpy clicked(&stack, &NotificationStack::popup_clicked);
  QPointer<MessagePopup> popup = show(QStringLiteral("click me"));
  QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // The signal arrives during the click. The count is checked again once the popup is deleted,
  // because closing must not relay it a second time.
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_TRUE(popup->isHidden());
  EXPECT_TRUE(gone(popup));
  EXPECT_EQ(clicked.count(), 1);
}

TEST_F(NotificationStackTest, TheCloseButtonClosesWithoutAClickSignal) {
  QSignalSpy clicked(&stack, &NotificationStack::popup_clicked);
  QPointer<MessagePopup> popup = show(QStringLiteral("close me"));
  popup->close_button()->click();
  EXPECT_TRUE(gone(popup));
  EXPECT_EQ(clicked.count(), 0);
}

TEST_F(NotificationStackTest, AnEmptyTitleLeavesOnlyTheText) {
  MessagePopup* popup = stack.show_message(QString(), QStringLiteral("only text"));
  // show_message creates the popup itself, bypassing show(), so it is recorded here for the
  // fixture to delete.
  made.append(popup);
  EXPECT_EQ(popup->title(), nullptr);
  EXPECT_EQ(popup->text()->text(), QStringLiteral("only text"));
  EXPECT_TRUE(popup->text()->wordWrap());
  EXPECT_EQ(popup->timeout(), NotificationStack::default_timeout_ms);
  EXPECT_EQ(popup->focusPolicy(), Qt::NoFocus);
  const QPixmap logo(MessagePopup::logo_path);
  // The size limit is checked only if the logo resource loads. With no title, the first label
  // found is expected to be the one with the picture.
  if (!logo.isNull()) {
    EXPECT_LE(popup->findChild<QLabel*>()->pixmap().width(), MessagePopup::logo_side);
  }
}

TEST_F(NotificationStackTest, APopupAddedTwiceIsListedTwiceAndForgottenWhole) {
  QPointer<MessagePopup> popup = show(QStringLiteral("twice"));
  stack.add(popup);
  EXPECT_EQ(stack.popups().size(), 2);
  // One close has to remove both entries; taking out just the first match would leave a list of
  // one that refers to a deleted popup.
  popup->close();
  ASSERT_TRUE(gone(popup));
  EXPECT_TRUE(stack.popups().isEmpty());
}

TEST(NotificationStackInstance, IsOneStackForTheProcess) {
  EXPECT_EQ(NotificationStack::instance(), NotificationStack::instance());
}

TEST_F(NotificationStackTest, AWordTooLongForALineBreaksInsideTheTextsArea) {
  // The run of 150 letters has no space to break at and is wider than the popup, which forces a
  // break inside the word.
  const QString path =
      QStringLiteral("/home/ada/") + QString(150, QLatin1Char('x')) + QStringLiteral("/report.pdf");
  const QString text =
      QStringLiteral("Tolvane could not use ") + path + QStringLiteral(" and moved it aside.");
  MessagePopup* popup = show(text);
  QCoreApplication::processEvents();
  // text() is used as a plain QLabel elsewhere; lines() needs the wrapping type, and a null result
  // ends the test before it is used.
  auto* label = dynamic_cast<vorn::WrappingLabel*>(popup->text());
  ASSERT_NE(nullptr, label);
  EXPECT_EQ(text, label->text()) << "read whole";
  const QStringList lines = label->lines(label->width());
  EXPECT_GE(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
  // Lines are trimmed because a space at the break takes no visible room, yet would count towards
  // the width.
  for (const QString& line : lines)
    EXPECT_LE(label->fontMetrics().horizontalAdvance(line.trimmed()), label->contentsRect().width())
        << line.toStdString();
  EXPECT_TRUE(lines.front().startsWith(QStringLiteral("Tolvane could not use")))
      << "the words before it keep their line";
  // The text keeps a gap of one spacing to the close button, so an overlong word cannot run
  // underneath it.
  EXPECT_LE(label->geometry().right() + MessagePopup::spacing,
            popup->close_button()->geometry().left());
  EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "nothing cut off";
  EXPECT_LE(popup->geometry().bottom(), area().bottom());
}

TEST_F(NotificationStackTest, AMessageIsAsTallAsItsTextOrItsPicture) {
  const QString long_text = QStringLiteral(
      "a longer message that wraps over several lines of the popup, as a refusal that names a "
      "path and says why it was not taken does, and still leaves no empty band below it");
  for (const QString& text : {QStringLiteral("short"), long_text}) {
    SCOPED_TRACE(text.toStdString());
    MessagePopup* popup = show(text);
    int content = popup->text()->geometry().bottom();
    // Only labels that carry a picture are compared with the text, so the taller of the two sets
    // the expected height.
    for (const QLabel* label : popup->findChildren<QLabel*>())
      if (!label->pixmap().isNull()) content = std::max(content, label->geometry().bottom());
    // Turns the last row inside into a height and adds the lower margin: a bottom of 59 with a
    // margin of 10 gives 70, and heights from 70 to 72 pass.
    content += 1 + MessagePopup::margin;
    EXPECT_LE(popup->height(), content + 2) << "no empty band below the text";
    EXPECT_GE(popup->height(), content) << "nothing cut off";
    EXPECT_GE(popup->text()->height(), popup->text()->heightForWidth(popup->text()->width()));
  }
}

}  // namespace
