// The transaction list and its rows against the real hub: what a row shows
// in every state and direction, the popups of a transfer's end, and a real
// transfer from Bob accepted from its row.
#include "vorn-gui-qt/panels/lists/transaction_item.hh"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "panel_fixture.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/models/transaction_model.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/hub/state/transaction_popup.hh"
#include "vorn-gui-qt/intro/intro_window.hh"
#include "vorn-gui-qt/panels/lists/placeholder_item.hh"
#include "vorn-gui-qt/panels/lists/transaction_list_view.hh"
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/painting/progress_picture.hh"
#include "vorn-gui-qt/toolkit/tests/events.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/widgets/elided_label.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"
#include "vorn-gui-qt/toolkit/windows/panel.hh"
#include "vorn-gui-qt/toolkit/windows/window_place.hh"

namespace {

namespace status = vorn::status;
using vorn_test::PanelFixture;

// The order is shared: Direction(d) casts a loop index back, direction_names is read by the same
// number, and the five columns of the state table follow it. The last enumerator, directions, is
// the count (5) and no direction itself, so a new direction goes before it and needs a name and a
// column.
enum Direction { out_here, out_elsewhere, in_here, in_elsewhere, in_unclaimed, directions };
const char* const direction_names[] = {"sent from here", "sent from another device",
                                       "received here", "received on another device",
                                       "offered, nobody took it"};

TEST(TransactionPlaceholderLink, AReleaseOverItOpensTheIntroductionCentredAndInFront) {
  QWidget list;
  auto* placeholder = new vorn::TransactionPlaceholder(&list);
  list.show();
  // Scans the top-level windows anew on each call, so calls before the release, after it and after
  // the clean-up can differ. A hidden introduction does not count.
  auto introductions = [] {
    QList<vorn::IntroWindow*> found;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* intro = qobject_cast<vorn::IntroWindow*>(window))
        if (intro->isVisible()) found.append(intro);
    return found;
  };
  QLabel* link = placeholder->link_label();
  // Press and release are sent apart so that the check between them can tell a link acting on the
  // release from one acting on the press.
  QTest::mousePress(link, Qt::LeftButton);
  EXPECT_TRUE(introductions().isEmpty()) << "pressing alone opens nothing";
  QTest::mouseRelease(link, Qt::LeftButton);
  const QList<vorn::IntroWindow*> opened = introductions();
  // This has to stop the test on failure: front() on an empty list below would be undefined.
  ASSERT_EQ(1, opened.size());
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(vorn::centred(opened.front()->size(), area), opened.front()->pos());
  // Deferred deletions wait for an event loop, and this test runs none. Sending those events by
  // hand carries out what finish() may have left to be deleted, so that no introduction stays
  // behind for the tests that follow. The pointers in opened must not be used after that.
  for (vorn::IntroWindow* intro : opened) intro->finish();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(introductions().isEmpty());
}

TEST(TransactionPlaceholderArrow, EndsAtTheLowerRightWhereverTheWindowHangs) {
  // Upwards, from a panel below a tray at the top, it would end on the
  // panel's own tabs: it keeps to the lower right corner.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The window is 320 by 240 and is placed 330 to the left of the screen's right edge, which
  // leaves about ten pixels beside it. At the bottom, 250 above the edge leaves about ten below.
  QWidget window;
  auto* placeholder = new vorn::TransactionPlaceholder(&window);
  window.resize(320, 240);
  placeholder->resize(320, 240);
  window.show();
  const struct {
    const char* where;
    QPoint at;
  } rows[] = {
      {"at the top right", QPoint(area.right() - 330, area.top() + 5)},
      {"at the bottom right", QPoint(area.right() - 330, area.bottom() - 250)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.where);
    window.move(row.at);
    // Lets the move reach the widgets before the arrow is read; its end must come out the same at
    // both places.
    QCoreApplication::processEvents();
    // The end is measured from the placeholder's lower right corner, so with a size of 320 by 240
    // it is (320 - arrow_right, 240 - arrow_bottom). The two checks after it add that the arrow
    // runs down and to the right.
    EXPECT_EQ(
        QPoint(320 - vorn::PlaceholderItem::arrow_right, 240 - vorn::PlaceholderItem::arrow_bottom),
        placeholder->arrow_end());
    EXPECT_GT(placeholder->arrow_end().y(), placeholder->arrow_start().y());
    EXPECT_GT(placeholder->arrow_end().x(), placeholder->arrow_start().x());
  }
}

// Adds to the panel fixture a known peer, this device's own ids, and two helpers: record() makes a
// transaction for a state and direction, and shown() turns a row's visible parts into a short
// code. Tests either build a model straight from a record, which the hub then does not hold, or
// pass the record to hub->on_transaction() and look the model up, which is what they need when a
// later record must reach the same row.
class Transactions : public PanelFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the lines below already use the hub.
    PanelFixture::SetUp();
    // The popups an earlier test left (the stack outlives each hub) would
    // count against this test's own offers.
    const QList<vorn::Popup*> left = vorn::NotificationStack::instance()->popups();
    // The popups are deleted from a local list, so the stack may change its own list meanwhile
    // without disturbing this loop.
    qDeleteAll(left);
    me = hub->my_id();
    here = hub->device_id();
    engine::User peer_record;
    // The peer is made known to the hub here, so rows, popups and notices of records made by
    // record() can call them Petra, as many of the tests expect.
    peer_record.id = peer, peer_record.name = "Petra", peer_record.contact = true;
    hub->on_user(peer_record);
  }
  // Users and devices together encode the direction. The two "out" cases put me as sender and the
  // peer as recipient, the others swap them; the device on our side then tells here from
  // elsewhere. For example, in_elsewhere gives sender peer on "theirs" and recipient me on
  // "elsewhere".
  engine::PeerTransaction record(std::uint32_t id, std::int32_t state, Direction direction,
                                 std::list<std::string> files = {"a.txt"},
                                 double time = 1600000000) {
    const bool out = direction == out_here || direction == out_elsewhere;
    engine::PeerTransaction r(id, state, out ? me : peer, vimo::UUID(), out ? peer : me,
                              vimo::UUID(), time, files, 10, false, "", {}, "");
    r.sender_device = direction == out_here ? here : out ? "elsewhere" : "theirs";
    // An empty recipient device stands for an offer that none of the person's devices has taken.
    // That alone separates in_unclaimed from in_here and in_elsewhere, and the popup test below
    // depends on it.
    r.recipient_device = direction == in_here        ? here
                         : direction == in_elsewhere ? "elsewhere"
                         : direction == in_unclaimed ? ""
                                                     : "theirs";
    return r;
  }
  // What a row shows: A acceptance box, C cancel, P pause, S status
  // picture, T time.
  static std::string shown(const vorn::TransactionItem& item) {
    // The letters are appended in the fixed order A, C, P, S, T, and the tests compare whole
    // strings, so an expected code must keep that order: a running send is "CPT", a finished one
    // "ST".
    std::string code;
    // isVisibleTo() asks whether the part would show if the row did, so these checks also work on
    // rows that were never shown on screen.
    if (item.acceptance_box()->isVisibleTo(&item)) code += 'A';
    const bool column = item.status_column()->isVisibleTo(&item);
    if (column && item.cancel_button()->isVisibleTo(&item)) code += 'C';
    if (column && item.pause_button()->isVisibleTo(&item)) code += 'P';
    if (column && item.status_label()->isVisibleTo(&item)) code += 'S';
    if (column && item.time_label()->isVisibleTo(&item)) code += 'T';
    return code;
  }
  // A fixed id for the other person. SetUp() registers it with the hub, and record() puts it on
  // the side that is not me.
  const std::uint32_t peer = 6101;
  std::uint32_t me = 0;
  std::string here;
};

TEST_F(Transactions, WhatARowShowsInEveryStateAndDirection) {
  // Per state, for each direction in the order of `Direction`.
  struct Row {
    std::int32_t state;
    // One code per direction, indexed by Direction, as shown() spells it. The array is sized by
    // directions, and a missing column would be a null pointer that the std::string made from it
    // below cannot take.
    const char* shown[directions];
  };
  // The pause button appears where this device takes part in a running transfer; the same state on
  // another device, or on none, shows the status picture in its place. While waiting for
  // acceptance, the sender sees "CST" and the recipient the acceptance box alone.
  const Row rows[] = {
      // Not registered by the service yet: it says so instead of a pause.
      {status::registering, {"CST", "CST", "CST", "CST", "CST"}},
      {1, {"CPT", "CST", "CPT", "CST", "CST"}},
      {status::waiting_acceptance, {"CST", "CST", "A", "A", "A"}},
      {3, {"CPT", "CST", "CPT", "CST", "CST"}},
      {status::accepted, {"CPT", "CST", "CPT", "CST", "CST"}},
      {status::transferring, {"CPT", "CST", "CPT", "CST", "CST"}},
      // Stored: over for the sender, still to fetch for the recipient.
      {status::stored, {"ST", "ST", "CPT", "CST", "CST"}},
      {status::finished, {"ST", "ST", "ST", "ST", "ST"}},
      {status::failed, {"ST", "ST", "ST", "ST", "ST"}},
      {status::canceled, {"ST", "ST", "ST", "ST", "ST"}},
      {status::rejected, {"ST", "ST", "ST", "ST", "ST"}},
      {status::deleted, {"ST", "ST", "ST", "ST", "ST"}},
      {status::paused, {"CPT", "CST", "CPT", "CST", "CST"}},
      {status::quota_exceeded, {"CPT", "CST", "CPT", "CST", "CST"}},
  };
  std::uint32_t id = 8000;
  for (const Row& row : rows) {
    for (int d = 0; d < directions; ++d) {
      SCOPED_TRACE(std::string("state ") + std::to_string(row.state) + ", " + direction_names[d]);
      // The model is built directly and not handed to the hub, so each combination starts fresh
      // under its own id. The row keeps pointing at the model, which is why the model is declared
      // first: locals are destroyed in reverse order, the row before its model.
      vorn::TransactionModel model(hub.get(), record(++id, row.state, Direction(d)));
      vorn::TransactionItem item(&model);
      EXPECT_EQ(row.shown[d], shown(item));
      // A row that can be canceled is one still under way, except while it waits for acceptance.
      // So "CPT" for a stored transfer received here expects polling, "ST" for the same state sent
      // from here does not, and the sender's "CST" while waiting does not either, although it has
      // a C.
      const bool polling = std::string(row.shown[d]).find('C') != std::string::npos &&
                           row.state != status::waiting_acceptance;
      EXPECT_EQ(polling, item.polling()) << "the progress is read while it runs";
      // Where the button shows, its picture depends on the state: a paused row offers to resume,
      // the others, quota_exceeded among them, to pause.
      if (std::string(row.shown[d]).find('P') != std::string::npos) {
        EXPECT_EQ(QString::fromLatin1(row.state == status::paused ? ":/conversation/resume"
                                                                  : ":/conversation/pause"),
                  item.pause_button()->path());
      }
      // Every state has a picture row of its own tool tip.
      EXPECT_FALSE(item.shown_status().tooltip.isEmpty());
    }
  }
}

TEST_F(Transactions, WhatARowShowsLiesInsideItsMarginsInThePanelsList) {
  // In the list of the panel's width, the state's picture (the spinner of
  // a send the service has not registered among them) and the buttons
  // keep inside the row's margins, whole.
  vorn::TransactionListView view(hub.get());
  // Connects the hub's announcement to the list by hand, so that the on_transaction() calls below
  // lead to rows that view.item(id) can find.
  QObject::connect(hub.get(), &vorn::State::transaction_added, &view,
                   &vorn::TransactionListView::add_transaction);
  view.resize(vorn::Panel::panel_width, 400);
  view.show();
  std::uint32_t id = 8450;
  for (std::int32_t state :
       {status::registering, 1, status::waiting_acceptance, status::transferring, status::finished,
        status::failed, status::paused}) {
    for (Direction direction : {out_here, in_here, in_elsewhere}) {
      SCOPED_TRACE(std::to_string(state) + ", " + direction_names[direction]);
      hub->on_transaction(record(++id, state, direction, {"a rather long file name.pdf"}));
      // Lets the list add and lay out the new row; the geometry measured below would otherwise be
      // that of a row not yet placed.
      QCoreApplication::processEvents();
      vorn::TransactionItem* item = view.item(id);
      ASSERT_NE(nullptr, item);
      EXPECT_LE(item->mapTo(&view, QPoint(item->width(), 0)).x(), view.width());
      // adjusted() adds its arguments to the edges, so the right and bottom margins must be
      // negative to shrink the rectangle.
      const QRect inside = item->rect().adjusted(
          vorn::TransactionItem::margin_left, vorn::TransactionItem::margin_top,
          -vorn::TransactionItem::margin_right, -vorn::TransactionItem::margin_bottom);
      for (QWidget* part : {static_cast<QWidget*>(item->status_label()),
                            static_cast<QWidget*>(item->cancel_button()),
                            static_cast<QWidget*>(item->pause_button()),
                            static_cast<QWidget*>(item->accept_button()),
                            static_cast<QWidget*>(item->time_label())}) {
        // A hidden part may keep a geometry that was never laid out, so it says nothing about the
        // margins and is passed over.
        if (!part->isVisibleTo(item)) continue;
        // A part's own position is relative to its direct parent, which may be a container within
        // the row. Mapping it to the row puts it in the same coordinates as the margins.
        const QRect at(part->mapTo(item, QPoint(0, 0)), part->size());
        EXPECT_TRUE(inside.contains(at))
            << part->objectName().toStdString() << " at " << at.x() << "," << at.y() << " "
            << at.width() << "x" << at.height() << ", the row " << item->width();
      }
      QLabel* picture = item->status_label();
      // The label holds either a movie, for the animated states, or a still picture. The size to
      // check comes from whichever is set.
      const QPixmap drawn =
          picture->movie() ? picture->movie()->currentPixmap() : picture->pixmap();
      if (picture->isVisibleTo(item) && !drawn.isNull()) {
        // A pixmap's width counts device pixels, while a widget's counts logical ones. A picture
        // 32 pixels wide with a ratio of 2 needs 16 in the label; without the division the check
        // would fail on dense screens.
        EXPECT_GE(picture->width(), drawn.width() / drawn.devicePixelRatio());
        EXPECT_GE(picture->height(), drawn.height() / drawn.devicePixelRatio());
      }
    }
  }
}

TEST_F(Transactions, StatusPicturesAreOnePerState) {
  std::set<QString> tips;
  // The set drops equal texts, so its size counts the distinct ones: states 0 to 13 give 14, the
  // stored state with its flag set one more, and the unknown state 99 the last, 16 in all. A new
  // state that borrows another's tip makes the count fall short.
  for (std::int32_t s = 0; s <= 13; ++s) tips.insert(vorn::status_picture(s, false).tooltip);
  tips.insert(vorn::status_picture(status::stored, true).tooltip);
  tips.insert(vorn::status_picture(99, false).tooltip);
  EXPECT_EQ(16u, tips.size()) << "every state and the pending peer say something of their own";
  // Moving files: the direction decides.
  vorn::TransactionModel out(hub.get(), record(8501, status::transferring, out_elsewhere));
  vorn::TransactionModel in(hub.get(), record(8502, status::transferring, in_elsewhere));
  vorn::TransactionItem sending(&out), receiving(&in);
  EXPECT_EQ(QStringLiteral(":/conversation/upload"), sending.shown_status().picture);
  EXPECT_EQ(QStringLiteral(":/conversation/download"), receiving.shown_status().picture);
}

TEST_F(Transactions, AFinishedRowSaysWhichWayItWentAndWhereItsFilesAre) {
  // Read before the folder is changed further down, so it keeps naming the first one until the end
  // of the test.
  const QString folder = hub->download_directory();
  struct Row {
    Direction direction;
    const char* picture;
    QString said;
  };
  const Row rows[] = {
      {out_here, ":/conversation/finished-sent", QStringLiteral("Sent")},
      {out_elsewhere, ":/conversation/finished-sent", QStringLiteral("Sent")},
      {in_here, ":/conversation/finished-received", QStringLiteral("Received in ") + folder},
      {in_elsewhere, ":/conversation/finished-received",
       QStringLiteral("Received on another device")},
  };
  std::uint32_t id = 8550;
  for (const Row& row : rows) {
    SCOPED_TRACE(direction_names[row.direction]);
    vorn::TransactionModel model(hub.get(), record(++id, status::finished, row.direction));
    vorn::TransactionItem item(&model);
    EXPECT_EQ(QString::fromLatin1(row.picture), item.shown_status().picture);
    // The same sentence is checked in two forms: plain in the accessible description, and passed
    // through tool_tip() for the tool tip.
    EXPECT_EQ(row.said, item.status_label()->accessibleDescription());
    EXPECT_EQ(vorn::plain_text::tool_tip(row.said), item.status_label()->toolTip());
    EXPECT_EQ(row.said, item.avatar()->accessibleDescription()) << "the picture says it too";
  }
  // The folder it arrived in stays its folder when the person picks
  // another one afterwards; the notice of its end names it too.
  hub->on_transaction(record(8560, status::transferring, in_here, {"x.png"}));
  // The row is built on the hub's own model, so the next record with the id 8560 reaches it
  // without a new row.
  vorn::TransactionItem item(hub->find_transaction(8560));
  const QString other = QString::fromStdString((scratch / "other downloads").string());
  ASSERT_TRUE(QDir().mkpath(other));
  // The folder changes while the transfer still runs. The row can name the first folder at the end
  // only if that was kept from before the change; reading the hub's current directory on finishing
  // would name the other.
  ASSERT_TRUE(hub->set_download_directory(other));
  hub->on_transaction(record(8560, status::finished, in_here, {"x.png"}));
  EXPECT_EQ(QStringLiteral("Received in ") + folder, item.status_label()->accessibleDescription());
  EXPECT_EQ(QStringLiteral("x.png from Petra arrived in %1.").arg(folder),
            vorn::transfer_notice(*hub->find_transaction(8560)).text);
}

TEST_F(Transactions, TipsFollowTheStateAlsoWhileTheyShow) {
  // The pointer rests on the row's picture and on its pause button while
  // their tips show; the transfer moves on under it.
  hub->on_transaction(record(8570, status::transferring, out_here));
  vorn::TransactionItem item(hub->find_transaction(8570));
  // The row stands alone, with no list to size it, so it gets the panel's width and its own
  // preferred height.
  item.resize(vorn::Panel::panel_width, item.sizeHint().height());
  item.show();
  QCoreApplication::processEvents();
  // Shows a widget's tip as if the pointer rested on it. Qt hides a tip once the pointer leaves
  // the rectangle it was shown for, so the cursor is first put at the widget's centre. An empty
  // tip shows nothing, and the result is then false.
  auto show_tip_of = [](QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    QCursor::setPos(at);
    QToolTip::showText(at, widget->toolTip(), widget, widget->rect());
    return QToolTip::isVisible();
  };
  ASSERT_TRUE(show_tip_of(item.pause_button()));
  // The tip window holds a copy of the text, so a new tool tip on the button does not reach it by
  // itself. The row has to replace the text that is already showing, here with the words for
  // resuming.
  hub->on_transaction(record(8570, status::paused, out_here));
  EXPECT_EQ(QStringLiteral("Resume"), QToolTip::text());
  ASSERT_TRUE(show_tip_of(item.avatar()));
  EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("Paused, ")))
      << QToolTip::text().toStdString();
  hub->on_transaction(record(8570, status::finished, out_here));
  EXPECT_EQ(QStringLiteral("Sent"), QToolTip::text()) << "no longer under way";
  // A tip that is another widget's stays as it is.
  QLabel elsewhere(QStringLiteral("elsewhere"));
  elsewhere.setToolTip(QStringLiteral("its own tip"));
  elsewhere.show();
  ASSERT_TRUE(show_tip_of(&elsewhere));
  // The row changes state again while the label's tip shows. It must check that the visible tip
  // belongs to one of its own widgets before replacing it, or it would overwrite this one.
  hub->on_transaction(record(8570, status::canceled, out_here));
  EXPECT_EQ(QStringLiteral("its own tip"), QToolTip::text());
  // The tip belongs to the whole application and not to the row, so it is put away here instead of
  // staying up after the widgets are gone.
  QToolTip::hideText();
}

TEST_F(Transactions, AFailedRowSaysWhyAsPlainText) {
  // The text holds markup, a right-to-left override (U+202E, three bytes in UTF-8) and a line
  // break. The literal is split after \xae because a hex escape takes in all hex digits that
  // follow: joined up, the "de" of "desrever" would become part of the escape.
  const std::string reason =
      "<b>bold</b> <img src=/etc/hostname> \xe2\x80\xae"
      "desrever\nsecond line";
  engine::PeerTransaction failed = record(8701, status::failed, out_here);
  failed.reason = reason;
  vorn::TransactionModel model(hub.get(), failed);
  vorn::TransactionItem item(&model);
  // inline_text() puts the reason on one line, marks the override and is given the tip's maximum
  // length. The result is used as it is for the accessible description, and through composed_tip()
  // for the tool tips.
  const QString said =
      QStringLiteral("Failed: ") + vorn::plain_text::inline_text(QString::fromStdString(reason),
                                                                 vorn::plain_text::max_tip_length);
  EXPECT_EQ(vorn::plain_text::composed_tip(said), item.status_label()->toolTip())
      << "escaped for the tool tip, on one line, its override shown as a mark";
  EXPECT_EQ(said, item.status_label()->accessibleDescription());
  EXPECT_EQ(vorn::plain_text::composed_tip(said), item.avatar()->toolTip());
  EXPECT_FALSE(said.contains(QLatin1Char('\n')));
  EXPECT_TRUE(said.contains(QStringLiteral("<U+202E>")));

  // Without a reason, or in another state, the state's own words.
  engine::PeerTransaction bare = record(8702, status::failed, out_here);
  vorn::TransactionModel bare_model(hub.get(), bare);
  vorn::TransactionItem bare_item(&bare_model);
  EXPECT_EQ(QStringLiteral("Failed"), bare_item.status_label()->toolTip());
  // A reason is shown for a failure only: this canceled record carries one too, yet its row keeps
  // the state's own words.
  engine::PeerTransaction canceled = record(8703, status::canceled, out_here);
  canceled.reason = "canceled on this device";
  vorn::TransactionModel canceled_model(hub.get(), canceled);
  vorn::TransactionItem canceled_item(&canceled_model);
  EXPECT_EQ(vorn::status_picture(status::canceled, false).tooltip,
            canceled_item.status_label()->toolTip());

  // A row that fails later says it then.
  engine::PeerTransaction running = record(8704, status::transferring, out_here);
  vorn::TransactionModel later(hub.get(), running);
  vorn::TransactionItem later_item(&later);
  // The state and the reason change together in one record. It goes to the model through apply()
  // and not through the hub, which does not hold this model, and the row is then told to read the
  // model again.
  running.state = status::failed;
  running.reason = "the file changed";
  later.apply(running);
  later_item.update_status();
  EXPECT_EQ(QStringLiteral("Failed: the file changed"),
            later_item.status_label()->accessibleDescription());
}

TEST_F(Transactions, TheFilesAndTheTime) {
  // The tip lists the names and, once known, the size.
  struct Row {
    std::list<std::string> files;
    std::int64_t size;
    QString shown, tip;
  };
  // A single file shows its name, any other number a count, including "0 files" for none. Sizes
  // use decimal units: 3780000 bytes are 3.78 MB and 1500 are 1.5 kB. A size of 0 means not known
  // yet, so its line is left out of the tip.
  const Row rows[] = {
      {{"report.pdf"},
       3780000,
       QStringLiteral("report.pdf"),
       QStringLiteral("report.pdf\nSize: 3.78 MB")},
      {{"a", "b", "c"}, 1500, QStringLiteral("3 files"), QStringLiteral("a\nb\nc\nSize: 1.5 kB")},
      {{"a"}, 0, QStringLiteral("a"), QStringLiteral("a")},  // not described yet
      {{}, 0, QStringLiteral("0 files"), QString()},
  };
  std::uint32_t id = 8600;
  for (const Row& row : rows) {
    engine::PeerTransaction sized = record(++id, status::finished, in_here, row.files);
    sized.size = row.size;
    vorn::TransactionModel model(hub.get(), sized);
    vorn::TransactionItem item(&model);
    EXPECT_EQ(row.shown, item.files_label()->text());
    EXPECT_EQ(row.tip, item.files_label()->toolTip());
  }
  // A name longer than the row is shortened where it would run under the
  // status column, never cut off; its text stays whole.
  const std::string long_name = "report for the board, final version with all the corrections.pdf";
  vorn::TransactionModel model(hub.get(), record(++id, status::finished, in_here, {long_name}));
  vorn::TransactionItem item(&model);
  item.resize(vorn::Panel::panel_width, item.sizeHint().height());
  item.show();
  QCoreApplication::processEvents();
  // The cast reaches shown_text(), the text as painted. text() stays the full name, so comparing
  // the two is what shows that the label shortened it.
  auto* files = dynamic_cast<vorn::ElidedLabel*>(item.files_label());
  ASSERT_NE(nullptr, files);
  EXPECT_EQ(QString::fromStdString(long_name), files->text());
  // U+2026 is the single ellipsis character, not three full stops.
  EXPECT_TRUE(files->shown_text().endsWith(QChar(0x2026))) << files->shown_text().toStdString();
  EXPECT_LE(files->fontMetrics().horizontalAdvance(files->shown_text()), files->width());
  // Both sides are compared along the row: the label's right edge may touch the left edge of the
  // status column but not pass it.
  EXPECT_LE(files->mapTo(&item, QPoint(files->width(), 0)).x(), item.status_column()->x());
  // One minute past midnight, so a transfer two minutes old already belongs to yesterday.
  const QDateTime now(QDate(2024, 5, 10), QTime(0, 1, 0));
  struct When {
    QDateTime time, now;
    bool date;
  };
  // The calendar day decides, not the age: 23:59 seen at 00:01 gives the date, while 00:00:01 seen
  // at 23:59 the same day gives the time. The comparison with midnight is strict, so exactly
  // 00:00:00 gives the date too.
  const When whens[] = {
      {QDateTime(QDate(2024, 5, 9), QTime(23, 59)), now, true},  // yesterday, minutes ago
      {QDateTime(QDate(2024, 5, 10), QTime(0, 0, 1)), QDateTime(QDate(2024, 5, 10), QTime(23, 59)),
       false},  // early today
      {QDateTime(QDate(2024, 5, 10), QTime(0, 0, 0)), QDateTime(QDate(2024, 5, 10), QTime(8, 0)),
       true},  // midnight itself
  };
  for (const When& when : whens) {
    // The present moment is passed in, so the result does not depend on the clock of the machine
    // that runs the test.
    const QString text = vorn::time_text(when.time, when.now, "HH:mm", "d MMM");
    EXPECT_EQ(when.date ? when.time.toString(QStringLiteral("d MMM"))
                        : when.time.toString(QStringLiteral("HH:mm")),
              text);
  }
}

TEST_F(Transactions, ButtonsAskTheHub) {
  vorn::TransactionModel model(hub.get(), record(8701, status::waiting_acceptance, in_unclaimed));
  vorn::TransactionItem item(&model);
  // The four signals write to one list, so their order is checked as well: each button sends its
  // request first and its usage event after it. An event with properties would gain a "+", and the
  // expected texts have none.
  std::vector<std::string> heard;
  QObject::connect(&item, &vorn::TransactionItem::accept_requested,
                   [&](std::uint32_t id) { heard.push_back("accept " + std::to_string(id)); });
  QObject::connect(&item, &vorn::TransactionItem::reject_requested,
                   [&](std::uint32_t id) { heard.push_back("reject " + std::to_string(id)); });
  QObject::connect(&item, &vorn::TransactionItem::cancel_requested,
                   [&](std::uint32_t id) { heard.push_back("cancel " + std::to_string(id)); });
  QObject::connect(&item, &vorn::TransactionItem::usage_event,
                   [&](int code, const engine::api::Properties& p) {
                     heard.push_back("event " + std::to_string(code) + (p.empty() ? "" : "+"));
                   });
  item.accept_button()->click();
  item.reject_button()->click();
  // In this state the row shows its acceptance box alone, but click() also works on a hidden
  // button as long as it is enabled.
  item.cancel_button()->click();
  EXPECT_EQ((std::vector<std::string>{"accept 8701", "event 8", "reject 8701", "event 10",
                                      "cancel 8701", "event 9"}),
            heard);
}

TEST_F(Transactions, AReceivedFileOpensItsFolder) {
  vorn::TransactionModel got(hub.get(), record(8801, status::finished, in_here));
  vorn::TransactionModel gave(hub.get(), record(8802, status::finished, out_here));
  vorn::TransactionItem received(&got), sent(&gave);
  // The spies count the signal on both rows, so the same gesture is seen to open the folder for a
  // received file and to do nothing for a sent one.
  QSignalSpy opened(&received, &vorn::TransactionItem::open_files_requested);
  QSignalSpy not_opened(&sent, &vorn::TransactionItem::open_files_requested);
  for (vorn::TransactionItem* item : {&received, &sent}) {
    vorn_test::enter(item->files_label());
    // Only a press is sent, with no release after it, so the folder must be asked for on the
    // press. The event goes straight to the label, and the row is what emits the signal.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(item->files_label(), &press);
  }
  EXPECT_EQ(1, opened.size());
  EXPECT_EQ(Qt::PointingHandCursor, received.cursor().shape());
  EXPECT_EQ(0, not_opened.size());
  EXPECT_NE(Qt::PointingHandCursor, sent.cursor().shape());
}

TEST_F(Transactions, ThePeersPresenceShows) {
  vorn::TransactionModel model(hub.get(), record(8901, status::finished, in_here));
  vorn::TransactionItem item(&model);
  // The row was built before this call, so it has to follow the hub's news about the peer in both
  // directions.
  hub->on_user_online(peer, true);
  EXPECT_TRUE(item.presence_icon()->isVisibleTo(&item));
  hub->on_user_online(peer, false);
  EXPECT_FALSE(item.presence_icon()->isVisibleTo(&item));
}

TEST_F(Transactions, ThePeersNameFollowsTheirRecord) {
  vorn::TransactionModel model(hub.get(), record(8951, status::waiting_acceptance, in_here));
  vorn::TransactionItem item(&model);
  // The row and the popup share one model, and both exist before the new record comes, so both
  // have to update their text.
  vorn::TransactionPopup popup(&model);
  EXPECT_EQ(QStringLiteral("Petra"), item.name_label()->text());
  // A new full name (or the record of someone first seen in their offer).
  engine::User renamed;
  // The new name holds tags and a line break. The tags stay as ordinary characters and the break
  // becomes a space, so the name can neither format the label nor take a second line.
  renamed.id = peer, renamed.name = "<b>Petra</b>\nNova", renamed.contact = true;
  hub->on_user(renamed);
  const QString shown = QStringLiteral("<b>Petra</b> Nova");  // on one line
  EXPECT_EQ(shown, item.name_label()->text());
  EXPECT_TRUE(popup.text()->text().startsWith(shown + QStringLiteral(" wants")))
      << popup.text()->text().toStdString();
}

// A send from here to an address the engine knows nobody by shows at once,
// before the service says who that is: its row names the address, then the
// person once the service's record names them.
TEST_F(Transactions, ASendToAnAddressIsNamedByItUntilTheRecordNamesThePerson) {
  const std::uint32_t id = 8961;
  engine::PeerTransaction waiting = record(id, status::registering, out_here);
  // The null id leaves the recipient unknown, although record() had filled in Petra.
  waiting.recipient = engine::api::null_id();
  hub->on_transaction(waiting);
  vorn::TransactionModel* model = hub->find_transaction(id);
  ASSERT_NE(nullptr, model);
  vorn::TransactionItem item(model);
  // The name for an unknown user is asked of the hub and not spelled out, so this test does not
  // depend on its wording.
  const QString unknown = hub->user(engine::api::null_id()).fullname();
  EXPECT_EQ(unknown, item.name_label()->text());
  // The send view notes where it sent, once the engine gave the send its id.
  hub->note_addressed_to(id, QStringLiteral("zoe\u202e@example.com"));
  EXPECT_EQ(vorn::plain_text::inline_text(QStringLiteral("zoe\u202e@example.com")),
            item.name_label()->text());
  // record() names Petra as recipient again, which stands in for the service's answer. The
  // person's name then wins over the address, and the hub forgets the address: asking for it gives
  // an empty string.
  hub->on_transaction(record(id, status::waiting_acceptance, out_here));
  EXPECT_EQ(QStringLiteral("Petra"), item.name_label()->text());
  EXPECT_EQ(QString(), hub->addressed_to(id));
}

TEST_F(Transactions, RunningThenOverStopsReadingTheProgress) {
  hub->on_transaction(record(9001, status::transferring, out_here, {"a", "b"}));
  vorn::TransactionModel& model = *hub->find_transaction(9001);
  vorn::TransactionItem item(&model);
  EXPECT_TRUE(item.polling());
  // While the transfer runs, the picture carries the number of its files; once it is over the
  // count goes back to 0.
  EXPECT_EQ(2, item.avatar()->count());
  hub->on_transaction(record(9001, status::finished, out_here, {"a", "b"}));
  EXPECT_FALSE(item.polling());
  EXPECT_EQ(0, item.avatar()->count());
  // The same id goes from finished back to a running state, so reading the progress must be able
  // to start again after it was stopped.
  hub->on_transaction(record(9001, status::paused, out_here, {"a", "b"}));
  EXPECT_TRUE(item.polling()) << "a new timer, no second progress link";
}

TEST_F(Transactions, RowsShareAnimationsPicturesAndTheirTicker) {
  // A long list holds one running movie per animated state, one composed
  // picture per peer and one progress ticker, not one of each per row.
  hub->on_transaction(record(9101, status::registering, out_here));
  hub->on_transaction(record(9102, 1, in_here));
  // A QPointer turns null when its object is deleted, which lets the test see the end of the movie
  // without owning it.
  QPointer<QMovie> movie;
  {
    // The two rows live in an inner block, so both are gone by its closing brace and the check
    // after it can see whether the movie went with them. Their states differ, registering and 1,
    // yet they show the same animation.
    auto first = std::make_unique<vorn::TransactionItem>(hub->find_transaction(9101));
    auto second = std::make_unique<vorn::TransactionItem>(hub->find_transaction(9102));
    movie = first->status_label()->movie();
    ASSERT_FALSE(movie.isNull());
    EXPECT_EQ(movie.data(), second->status_label()->movie());
    EXPECT_EQ(QMovie::Running, movie->state());
    // Equal cache keys mean that both pixmaps share the same data and were not merely drawn alike.
    EXPECT_EQ(first->avatar()->pixmap().cacheKey(), second->avatar()->pixmap().cacheKey());
    EXPECT_FALSE(first->avatar()->pixmap().isNull());
    // The finished row changes to a still picture and lets go of the movie, which must live on for
    // the second row. So it belongs to the rows that show it together, and to neither alone.
    hub->on_transaction(record(9101, status::finished, out_here));
    EXPECT_EQ(nullptr, first->status_label()->movie());
    EXPECT_FALSE(movie.isNull()) << "the other row still shows it";
    EXPECT_EQ(QMovie::Running, movie->state());
  }
  EXPECT_TRUE(movie.isNull()) << "the last row gone ends the movie";
  // Running rows read their progress on one ticker; a row that is over
  // holds none.
  hub->on_transaction(record(9103, status::transferring, out_here));
  // A paused transfer still counts as running here and holds the ticker, together with the one
  // that is moving files.
  hub->on_transaction(record(9104, status::paused, in_here));
  vorn::TransactionItem sending(hub->find_transaction(9103));
  vorn::TransactionItem receiving(hub->find_transaction(9104));
  ASSERT_NE(nullptr, sending.progress_ticker());
  EXPECT_EQ(sending.progress_ticker(), receiving.progress_ticker());
  EXPECT_TRUE(sending.progress_ticker()->isActive());
  // The row that is over gives its ticker up, and the other must go on polling.
  hub->on_transaction(record(9103, status::finished, out_here));
  EXPECT_EQ(nullptr, sending.progress_ticker());
  EXPECT_TRUE(receiving.polling());
}

TEST_F(Transactions, TheListStartsWithItsPlaceholderAndNeverDropsARow) {
  vorn::TransactionListView view(hub.get());
  QObject::connect(hub.get(), &vorn::State::transaction_added, &view,
                   &vorn::TransactionListView::add_transaction);
  ASSERT_EQ(1, view.list()->widgets().size());
  EXPECT_NE(nullptr, dynamic_cast<vorn::TransactionPlaceholder*>(view.list()->widgets()[0].get()));
  // The first transaction replaces the placeholder, so after two of them the list holds two
  // entries and not three. New rows are put in at index 0.
  hub->on_transaction(record(9101, status::finished, out_here));
  hub->on_transaction(record(9102, status::canceled, in_here));
  ASSERT_EQ(2, view.list()->widgets().size()) << "the placeholder gave way";
  EXPECT_EQ(view.item(9102), view.list()->widgets()[0].get()) << "newest on top";
  // The same transaction comes again by two roads, once through the hub and once by a direct call,
  // and neither may add a second row.
  hub->on_transaction(record(9101, status::finished, out_here));
  view.add_transaction(9101);
  EXPECT_EQ(2, view.list()->widgets().size()) << "a transaction is listed once";
  // A list made later lists what the hub holds, oldest first at the bottom.
  vorn::TransactionListView later(hub.get());
  ASSERT_EQ(2, later.list()->widgets().size());
  EXPECT_EQ(later.item(9102), later.list()->widgets()[0].get());
}

TEST_F(Transactions, TheEndOfATransferOnThisDeviceIsSaid) {
  struct Row {
    std::int32_t state;
    Direction direction;
    const char* title;  // null: no popup
  };
  // A notice goes to the side that needs the news: a refusal is told to the sender and not to the
  // person who refused. States that are not an end, and transfers of other devices, give an empty
  // title.
  const Row rows[] = {
      {status::finished, out_here, "Transfer done"},
      {status::finished, in_here, "Transfer done"},
      {status::finished, out_elsewhere, nullptr},  // another device's business
      {status::finished, in_elsewhere, nullptr},
      {status::rejected, out_here, "Declined"},
      {status::rejected, in_here, nullptr},
      {status::canceled, in_here, "Canceled"},
      {status::failed, out_here, "Transfer failed"},
      {status::failed, in_here, "Transfer failed"},
      {status::stored, out_here, "Stored"},
      {status::transferring, out_here, nullptr},
      {status::paused, in_here, nullptr},
      {status::quota_exceeded, out_here, nullptr},
  };
  std::uint32_t id = 9200;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.state) + ", " + direction_names[row.direction]);
    vorn::TransactionModel model(hub.get(), record(++id, row.state, row.direction, {"x.png"}));
    vorn::TransferNotice notice = vorn::transfer_notice(model);
    EXPECT_EQ(row.title ? QString::fromUtf8(row.title) : QString(), notice.title);
    if (row.title) {
      EXPECT_FALSE(notice.text.isEmpty());
    }
  }
  vorn::TransactionModel done(hub.get(), record(9300, status::finished, out_here, {"x.png"}));
  EXPECT_EQ(QStringLiteral("Petra has x.png."), vorn::transfer_notice(done).text);
  // A direction override in an outside text shows as its mark: it turns
  // nothing of the name nor of the sentence around.
  vorn::TransactionModel hostile(hub.get(), record(9301, status::finished, out_here,
                                                   {"fdp.\xE2\x80\xAE"
                                                    "exe"}));
  EXPECT_EQ(QStringLiteral("Petra has fdp.<U+202E>exe."), vorn::transfer_notice(hostile).text);
}

TEST_F(Transactions, ATransferAsksThePersonOnceItWaitsForThemWhateverItsRoad) {
  // The list (a new row) and the hub (a known row's turn to waiting) pop a
  // transfer up on the same test: waiting here, taken by no device.
  vorn::TransactionListView view(hub.get());
  QObject::connect(hub.get(), &vorn::State::transaction_added, &view,
                   &vorn::TransactionListView::add_transaction);
  // Counts the offers for one id, since the popups of earlier table rows may still be on the
  // stack. Popups of other kinds fail the cast and are skipped.
  auto offers_of = [](std::uint32_t id) {
    int count = 0;
    for (vorn::Popup* popup : vorn::NotificationStack::instance()->popups())
      if (auto* offer = dynamic_cast<vorn::TransactionPopup*>(popup))
        count += offer->transaction_id() == id ? 1 : 0;
    return count;
  };
  struct Row {
    std::int32_t first, then;
    Direction direction;
    int asked_first, asked_then;
  };
  // Traced for the second row: state 1 comes first and asks nothing, then the same id turns to
  // waiting and one offer appears. In the first row the waiting state comes twice, and the count
  // must stay at 1. A recipient device that is already set, here or elsewhere, means no offer.
  const Row rows[] = {
      {status::waiting_acceptance, status::waiting_acceptance, in_unclaimed, 1, 1},
      {1, status::waiting_acceptance, in_unclaimed, 0, 1},  // not yet waiting when it came
      {1, status::accepted, in_unclaimed, 0, 0},
      {status::waiting_acceptance, status::waiting_acceptance, in_here, 0, 0},
      {status::waiting_acceptance, status::waiting_acceptance, in_elsewhere, 0, 0},
      {status::waiting_acceptance, status::waiting_acceptance, out_here, 0, 0},
      {status::waiting_acceptance, status::waiting_acceptance, out_elsewhere, 0, 0},
  };
  std::uint32_t id = 9400;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.first) + " then " + std::to_string(row.then) + ", " +
                 direction_names[row.direction]);
    hub->on_transaction(record(++id, row.first, row.direction));
    // The row is listed in all cases, with or without an offer, so an offer count of 0 does not
    // mean that the transaction was missed.
    ASSERT_NE(nullptr, view.item(id));
    EXPECT_EQ(row.asked_first, offers_of(id));
    hub->on_transaction(record(id, row.then, row.direction));
    EXPECT_EQ(row.asked_then, offers_of(id));
    // The hub's own answer must agree with the popups at the end of each row, so the two cannot
    // drift apart unnoticed.
    EXPECT_EQ(row.asked_then == 1, hub->transaction(id).waits_for_person());
  }
}

TEST_F(Transactions, ATransferFromBobIsAcceptedFromItsRow) {
  bob_driver();
  vorn::TransactionListView view(hub.get());
  QObject::connect(hub.get(), &vorn::State::transaction_added, &view,
                   &vorn::TransactionListView::add_transaction);
  // The second connection carries later changes of state to the row, which the checks after the
  // acceptance rely on.
  QObject::connect(hub.get(), &vorn::State::transaction_status_changed, &view,
                   &vorn::TransactionListView::on_transaction_updated);
  const boost::filesystem::path file = make_file("letter.txt", 50000);
  driver->ok({{"op", "send"}, {"to", alice}, {"files", {file.string()}}, {"message", ""}});
  // The transfer crosses a real service, so its arrival is waited for and not expected at once.
  ASSERT_TRUE(wait_until([&] { return view.item_count() == 1; }));
  // A transfer that arrives while the client runs, for none of the
  // person's devices yet, is announced by its popup once it waits for the
  // person (its row may come before that).
  EXPECT_TRUE(wait_until([] {
    for (vorn::Popup* popup : vorn::NotificationStack::instance()->popups())
      if (auto* offer = dynamic_cast<vorn::TransactionPopup*>(popup))
        if (offer->text()->text() == QStringLiteral("Bob wants to send you letter.txt"))
          return true;
    return false;
  }));
  // The list may hold no widget, or a placeholder in the first place. The check for an empty list
  // guards the index, and the cast gives null for anything but a transaction row.
  vorn::TransactionItem* item =
      view.list()->widgets().isEmpty()
          ? nullptr
          : dynamic_cast<vorn::TransactionItem*>(view.list()->widgets()[0].get());
  ASSERT_NE(nullptr, item);
  // The row may appear before the transfer can be accepted. Without this wait the code read below
  // could still be that of an earlier state, and the click could come too soon.
  ASSERT_TRUE(wait_until([&] { return item->model()->acceptable(); }));
  EXPECT_EQ("A", shown(*item));
  EXPECT_EQ(QStringLiteral("Bob"), item->name_label()->text());
  EXPECT_EQ(QStringLiteral("letter.txt"), item->files_label()->text());
  item->accept_button()->click();
  // The click only asks for the transfer; the files travel afterwards, so the test waits until the
  // model itself reports the end.
  ASSERT_TRUE(wait_until([&] { return item->model()->status() == status::finished; }));
  EXPECT_EQ("ST", shown(*item));
  bool said = false;
  for (vorn::Popup* popup : vorn::NotificationStack::instance()->popups())
    if (auto* message = dynamic_cast<vorn::MessagePopup*>(popup))
      said =
          said || (message->title() && message->title()->text() == QStringLiteral("Transfer done"));
  EXPECT_TRUE(said);
  // The last check looks at the disk: the finished state and its popup alone would not prove that
  // the file arrived.
  EXPECT_TRUE(boost::filesystem::exists(downloads / "letter.txt"));
}

}  // namespace
