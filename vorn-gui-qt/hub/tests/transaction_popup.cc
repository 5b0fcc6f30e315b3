// The incoming-transfer popup: its sentence, its buttons and its picture,
// over the real hub with a second party sending.
#include "vorn-gui-qt/hub/state/transaction_popup.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <QBuffer>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "hub_fixture.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/models/transaction_model.hh"
#include "vorn-gui-qt/resources/texts.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/wrapped_text.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

namespace {

namespace bfs = boost::filesystem;
using vorn::TransactionPopup;
using vorn_test::HubFixture;

// One entry gives that entry's name, whatever it is: "photos" reads the same whether a file or a
// folder. Any other count gives the number, so three entries read "3 files" and an empty list
// reads "0 files" instead of failing.
TEST(TransactionPopupText, OneFileItsNameElseHowMany) {
  struct Row {
    QVector<QString> files;
    // Kept as UTF-8 bytes and decoded in the loop with fromUtf8, because of the "ë" in the
    // expected sentences.
    const char* sentence;
  };
  const Row rows[] = {
      {{QStringLiteral("letter.txt")}, "Zoë wants to send you letter.txt"},
      {{QStringLiteral("photos")}, "Zoë wants to send you photos"},
      {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
       "Zoë wants to send you 3 files"},
      {{}, "Zoë wants to send you 0 files"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(QString::fromUtf8(row.sentence),
              TransactionPopup::sentence(QStringLiteral("Zoë"), row.files));
}

// Sender and file names come from the other party, so the sentence has to hold them without
// letting them act as markup, add a line or reorder the words around them. Each row tries one of
// these, and the last part tries sheer length.
TEST(TransactionPopupText, NamesFromOutsideStayPlainOnOneLineAndInTheirPlace) {
  namespace plain = vorn::plain_text;
  const QString rlo = QChar(plain::right_to_left_override);
  const QString fsi = QChar(plain::first_strong_isolate);
  const QString pdi = QChar(plain::pop_isolate);
  struct Row {
    QString sender;
    QString file;
    QString sentence;
  };
  // Row one: the tags stay as typed and the line break becomes a single space. Row two: a
  // right-to-left override would display "report" + "fdp.exe" as "reportexe.pdf", so it is spelled
  // out as <U+202E>. Row three: a Hebrew name is wrapped in an isolate pair so that it cannot pull
  // the English words out of order, while "a.txt" needs no wrapping.
  const Row rows[] = {
      {QStringLiteral("<b>Eve</b>\n<img src=/tmp/x.png>"), QStringLiteral("<h1>a</h1>"),
       QStringLiteral("<b>Eve</b> <img src=/tmp/x.png> wants to send you <h1>a</h1>")},
      {rlo + QStringLiteral("Eve"), QStringLiteral("report") + rlo + QStringLiteral("fdp.exe"),
       QStringLiteral("<U+202E>Eve wants to send you report<U+202E>fdp.exe")},
      {QStringLiteral("\u05D0\u05D1"), QStringLiteral("a.txt"),
       fsi + QStringLiteral("\u05D0\u05D1") + pdi + QStringLiteral(" wants to send you a.txt")},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.sentence, TransactionPopup::sentence(row.sender, {row.file}));
  // A name of thousands of characters keeps its start and its end.
  const QString long_name = QStringLiteral("Eve ").repeated(2500);
  // The sender's name is 2500 times "Eve ", that is 10000 characters.
  const QString sentence = TransactionPopup::sentence(long_name, {QStringLiteral("a.txt")});
  // The fixed words " wants to send you " take 19 characters and "a.txt" takes 5, so 24 of the 40
  // spare ones are spoken for; the rest is room for whatever marks the cut in the name.
  EXPECT_LT(sentence.size(), 2 * TransactionPopup::max_name_length + 40);
  EXPECT_TRUE(sentence.startsWith(QStringLiteral("Eve Eve")));
  EXPECT_TRUE(sentence.endsWith(QStringLiteral(" wants to send you a.txt")));
}

// Alice is signed in on the real hub and Bob acts through the driver. The popups are read from the
// one NotificationStack instance, not from the hub, so the helpers look a popup up by its kind or
// its transaction id and do not rely on the stack holding nothing else.
class HubPopups : public HubFixture {
 protected:
  void SetUp() override {
    HubFixture::SetUp();
    sign_up_alice();
    bob_driver();
  }

  // Bob sends `paths`; waits until Alice can accept `count` transfers.
  void bob_sends(const std::vector<std::string>& paths, int count) {
    // `count` is the total then waiting, not what this call adds: a second send passes 2. Several
    // paths in one call still make one transfer. A failed wait leaves only this helper, so the
    // test itself runs on.
    driver->ok({{"op", "send"}, {"to", alice}, {"files", paths}});
    ASSERT_TRUE(wait_until([&] { return hub->acceptable_count() == count; }));
  }

  template <class P>
  P* newest() {
    // Looks at the last popup alone: null when the stack is empty and also when the last popup is
    // of another kind, so callers check the result before using it.
    const auto& popups = vorn::NotificationStack::instance()->popups();
    return popups.isEmpty() ? nullptr : dynamic_cast<P*>(popups.back());
  }

  // The first acceptable transfer in the hub's order, or null when none waits. The cast drops the
  // const of the loop's reference, since callers hand the model on as a mutable one.
  vorn::TransactionModel* waiting() {
    for (const vorn::TransactionModel& model : hub->transactions())
      if (model.acceptable()) return const_cast<vorn::TransactionModel*>(&model);
    return nullptr;
  }

  // How many popups offer transaction `id`.
  int offers_of(std::uint32_t id) {
    int count = 0;
    for (vorn::Popup* shown : vorn::NotificationStack::instance()->popups()) {
      // Message popups and other kinds cast to null here and are not counted.
      auto* offer = dynamic_cast<TransactionPopup*>(shown);
      if (offer != nullptr && offer->transaction_id() == id) ++count;
    }
    return count;
  }

  // Closes every popup listed (the hub's offers among them) and waits
  // until they are gone, so that the next one shows at once.
  void clear_popups() {
    // A copy of the list, so that the loop does not walk the stack's own list while closing popups
    // take themselves out of it.
    const QList<vorn::Popup*> listed = vorn::NotificationStack::instance()->popups();
    for (vorn::Popup* popup : listed) popup->close();
    ASSERT_TRUE(wait_until([] { return vorn::NotificationStack::instance()->popups().isEmpty(); }));
  }

  // The waiting transfer that came last.
  vorn::TransactionModel* newest_waiting() {
    // Unlike waiting(), this runs through the whole list and keeps overwriting its find, so the
    // last acceptable model wins. It relies on the hub listing newer transfers after older ones.
    vorn::TransactionModel* found = nullptr;
    for (const vorn::TransactionModel& model : hub->transactions())
      if (model.acceptable()) found = const_cast<vorn::TransactionModel*>(&model);
    return found;
  }
};

// A picture for Bob: a round face in a gradient, his initial on it.
QByteArray bobs_picture() {
  QImage image(96, 96, QImage::Format_ARGB32);
  QLinearGradient gradient(0, 0, 96, 96);
  gradient.setColorAt(0, QColor(0x3d, 0x91, 0xd4));
  gradient.setColorAt(1, QColor(0x2b, 0xb6, 0x8f));
  QPainter painter(&image);
  // A QImage made from a size has undefined pixels, so the gradient must cover the whole picture
  // before the initial is drawn.
  painter.fillRect(image.rect(), gradient);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  // A size in pixels, not points, so that the initial fills the same part of the 96-pixel picture
  // whatever the screen's resolution.
  font.setPixelSize(56);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("B"));
  // The painter lets go of the image before it is encoded.
  painter.end();
  QByteArray png;
  // The buffer writes straight into `png`, so the PNG is made in memory with no file on disk.
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

TEST_F(HubPopups, OneWaitingTransferGetsItsPopupAndItsButtonAccepts) {
  // The folder holds two files but is sent as one path, so the popup should name "holiday photos"
  // and not say "2 files".
  bfs::path folder = scratch / "holiday photos";
  bfs::create_directories(folder);
  std::ofstream((folder / "one.jpg").string()) << "1";
  std::ofstream((folder / "two.jpg").string()) << "2";
  bob_sends({folder.string()}, 1);
  hub->notify_pending();
  // One popup, whether the transfer's turn to waiting or the reminder made it.
  ASSERT_EQ(1, offers_of(waiting()->id()));
  auto* popup = newest<TransactionPopup>();
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(QStringLiteral("Bob wants to send you holiday photos"), popup->text()->text());
  EXPECT_EQ(TransactionPopup::timeout_ms, popup->timeout());
  EXPECT_EQ(TransactionPopup::popup_width, popup->width());

  // Its picture is composed on the first paint: the avatar cut to a
  // circle, the badge at its bottom right.
  popup->grab();
  // The popup has several labels; the picture is the one that holds a pixmap. It has none before
  // the grab above has made the popup paint.
  QLabel* picture = nullptr;
  for (QLabel* label : popup->findChildren<QLabel*>())
    if (!label->pixmap().isNull()) picture = label;
  ASSERT_NE(nullptr, picture);
  QImage canvas = picture->pixmap().toImage();
  EXPECT_EQ(QSize(TransactionPopup::canvas_width, TransactionPopup::canvas_height), canvas.size());
  // The corner of the canvas lies outside a circle cut from a square, so it has to be fully
  // transparent, while points in the avatar and in the badge have to be fully opaque.
  EXPECT_EQ(0, qAlpha(canvas.pixel(0, 0))) << "outside the circle";
  EXPECT_EQ(255, qAlpha(canvas.pixel(24, 20))) << "the avatar";
  EXPECT_EQ(255,
            qAlpha(canvas.pixel(TransactionPopup::badge_x + 13, TransactionPopup::badge_y + 13)))
      << "the badge";
  // The badge's mark spans the badge, not a half of it (the bundle's
  // picture is a "@2x" one).
  int left = TransactionPopup::canvas_width, right = -1;
  // The loops measure how wide the badge's mark is: they walk the badge's square and note the
  // leftmost and rightmost pixel that is not background. `left` starts too high and `right` at -1,
  // so a badge with no mark gives a negative width and fails the check below.
  const int centre = TransactionPopup::badge_side / 2;
  for (int y = 0; y < TransactionPopup::badge_side; ++y)
    for (int x = 0; x < TransactionPopup::badge_side; ++x) {
      // Only pixels within 10 of the badge's centre count, which keeps its rim and what lies
      // around it out of the measure. The widest span that can be found is therefore 20.
      if ((x - centre) * (x - centre) + (y - centre) * (y - centre) > 10 * 10) continue;
      QColor seen = canvas.pixelColor(TransactionPopup::badge_x + x, TransactionPopup::badge_y + y);
      if (seen == vorn::Popup::strip_color) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  // A mark drawn at half its size spans at most half of badge_picture_side; asking for 4 pixels
  // more tells the two cases apart.
  EXPECT_GE(right - left, TransactionPopup::badge_picture_side / 2 + 4) << "the mark is too small";

  // Read before the click: once the transfer is accepted waiting() no longer finds it.
  std::uint32_t id = waiting()->id();
  std::vector<std::uint32_t> asked;
  QObject::connect(popup, &TransactionPopup::activated,
                   [&](std::uint32_t which) { asked.push_back(which); });
  // A QPointer turns null when its popup is deleted, which is how the test sees the popup go
  // without touching freed memory.
  QPointer<TransactionPopup> alive(popup);
  QTest::mouseClick(popup->accept_button(), Qt::LeftButton);
  // The click is handled before mouseClick returns, so the signal and the hub's new status are
  // checked without waiting. Comparing whole vectors also fails if the signal came twice.
  EXPECT_EQ(std::vector<std::uint32_t>{id}, asked);
  EXPECT_EQ(vorn::status::accepted, status_of(id)) << "the hub accepted it";
  EXPECT_TRUE(wait_until([&] { return alive.isNull(); })) << "the popup closed";
}

TEST_F(HubPopups, ATransferKnownBeforeItWaitsAsksWhenItStartsWaitingOnce) {
  // At sign-in the list may hold a transfer whose machine has not yet
  // reached waiting: its turn to waiting brings the popup, once.
  bob_sends({make_file("late.txt", 10).string()}, 1);
  vorn::TransactionModel* model = waiting();
  const std::uint32_t id = model->id();
  // Guarded pointers, because closing one popup may already have taken another with it; the loop
  // below skips those that are gone.
  std::vector<QPointer<vorn::Popup>> shown;
  for (vorn::Popup* p : vorn::NotificationStack::instance()->popups()) shown.emplace_back(p);
  for (auto& p : shown)
    if (p) p->close();
  ASSERT_TRUE(wait_until([&] { return offers_of(id) == 0; }));
  engine::PeerTransaction record = model->record();
  // The same transfer with another state, one in which it cannot be accepted, as the assertion
  // after the first report confirms. Both records are fed to on_transaction directly, in place of
  // the engine's reports, so the test sets the order.
  engine::PeerTransaction starting = record;
  starting.state = 1;
  hub->on_transaction(starting);
  ASSERT_FALSE(model->acceptable());
  EXPECT_EQ(0, offers_of(id)) << "no popup before it waits";
  hub->on_transaction(record);
  EXPECT_EQ(1, offers_of(id)) << "its turn to waiting asks";
  // Neither a repeated report of the same state nor the reminder for waiting transfers may add a
  // second popup while the first still shows.
  hub->on_transaction(record);
  hub->notify_pending();
  EXPECT_EQ(1, offers_of(id)) << "asked twice";
}

TEST_F(HubPopups, TheSecondButtonOnlyCloses) {
  bob_sends({make_file("a.txt", 10).string()}, 1);
  hub->notify_pending();
  auto* popup = newest<TransactionPopup>();
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(QStringLiteral("Bob wants to send you a.txt"), popup->text()->text());
  // Counts `activated`, the signal that leads to accepting: the second button must close the popup
  // without sending it, and the transfer must still be waiting afterwards.
  int asked = 0;
  QObject::connect(popup, &TransactionPopup::activated, [&] { ++asked; });
  QPointer<TransactionPopup> alive(popup);
  QTest::mouseClick(popup->later_button(), Qt::LeftButton);
  EXPECT_TRUE(wait_until([&] { return alive.isNull(); }));
  EXPECT_EQ(0, asked);
  EXPECT_EQ(vorn::status::waiting_acceptance, status_of(waiting()->id()));
}

TEST_F(HubPopups, APopupGoesOnceItsTransferIsDecidedElsewhere) {
  // The reply is kept for its id, which is the one Bob's side knows the transfer by and needs for
  // cancelling it.
  const nlohmann::json sent =
      driver->ok({{"op", "send"}, {"to", alice}, {"files", {make_file("b.txt", 10).string()}}});
  ASSERT_TRUE(wait_until([&] { return hub->acceptable_count() == 1; }));
  hub->notify_pending();
  auto* popup = newest<TransactionPopup>();
  ASSERT_NE(nullptr, popup);
  QPointer<TransactionPopup> alive(popup);
  // The cancellation travels from Bob through the service to Alice's hub, so the popup goes some
  // time later and the test waits for it.
  driver->ok({{"op", "cancel"}, {"id", sent["id"]}});
  EXPECT_TRUE(wait_until([&] { return alive.isNull(); })) << "it still asks";
}

TEST_F(HubPopups, SeveralWaitingTransfersGetOneMessageAndNoneNothing) {
  // Compared with the count before, not with zero, since the stack may already hold popups.
  int before = vorn::NotificationStack::instance()->popups().size();
  hub->notify_pending();
  EXPECT_EQ(before, vorn::NotificationStack::instance()->popups().size()) << "none: nothing";
  // Four files in three sends: the count goes 1, 2, 3, because b.txt and c.txt travel as one
  // transfer. The message therefore says 3, not 4.
  bob_sends({make_file("a.txt", 10).string()}, 1);
  bob_sends({make_file("b.txt", 10).string(), make_file("c.txt", 10).string()}, 2);
  bob_sends({make_file("d.txt", 10).string()}, 3);
  hub->notify_pending();
  // The hub's own offers may be in the stack too, but the message was added last, so newest()
  // finds it.
  auto* message = newest<vorn::MessagePopup>();
  ASSERT_NE(nullptr, message);
  EXPECT_EQ(QStringLiteral("3 transfers are waiting for you"), message->text()->text());
  EXPECT_EQ(5000, message->timeout());
}

// A burst of offers shows a few popups and one message that counts them
// all, never a popup each.
TEST_F(HubPopups, ABurstOfOffersMergesIntoOneMessage) {
  for (vorn::Popup* shown : vorn::NotificationStack::instance()->popups()) shown->close();
  ASSERT_TRUE(wait_until([] { return vorn::NotificationStack::instance()->popups().isEmpty(); }));
  bob_sends({make_file("a.txt", 10).string()}, 1);
  // One real transfer from Bob serves as the pattern for the made-up ones, so their other fields
  // are valid.
  vorn::TransactionModel* first = waiting();
  ASSERT_NE(nullptr, first);
  engine::PeerTransaction record = first->record();
  constexpr int burst = 1000;
  engine::PeerTransaction starting = record;
  starting.state = 1;
  // The ids run from first + 100001 to first + 101000, each used once, so the hub takes every pair
  // of reports as a new transfer. Both reports are needed, since the popup is brought by the turn
  // to waiting.
  for (int i = 1; i <= burst; ++i) {
    // Each as the engine tells of it: made, then waiting.
    record.id = starting.id = first->id() + 100000 + i;
    hub->on_transaction(starting);
    hub->on_transaction(record);
  }
  const auto& popups = vorn::NotificationStack::instance()->popups();
  int offers = 0;
  std::vector<vorn::MessagePopup*> messages;
  for (vorn::Popup* shown : popups) {
    if (dynamic_cast<TransactionPopup*>(shown) != nullptr) ++offers;
    if (auto* message = dynamic_cast<vorn::MessagePopup*>(shown)) messages.push_back(message);
  }
  // With over a thousand transfers waiting the stack stays within its visible limit: at most two
  // single offers, and exactly one message for the rest.
  EXPECT_LE(popups.size(), vorn::NotificationStack::default_max_visible);
  EXPECT_LE(offers, 2);
  ASSERT_EQ(1u, messages.size());
  // The 1000 made-up transfers and Bob's real one: 1001. The text may catch up a little later,
  // hence the wait.
  const QString counted = QStringLiteral("%1 transfers are waiting for you").arg(burst + 1);
  EXPECT_TRUE(wait_until([&] { return messages.front()->text()->text() == counted; }))
      << messages.front()->text()->text().toStdString();
}

// Every look of the popup shows its whole sentence, its two captions and
// its picture inside the window. With VORN_SCREENS_DIR set each look is
// also kept as a screenshot taken from the screen (on a real display:
// vorn-gui-qt/panels/tests/popup_screens.sh).
TEST_F(HubPopups, EveryLookFitsItsTextAndPicture) {
  // Empty when the variable is not set; the looks are then checked but no screenshot is written.
  const QString screens = qEnvironmentVariable("VORN_SCREENS_DIR");
  // Overwritten by each look, so after the last call it tells whether that look's sentence was
  // shortened.
  bool shortened = false;
  auto look = [&](const char* name, const QString& sentence) {
    SCOPED_TRACE(name);
    // The model is picked before the stack is cleared. Closing the hub's own offers leaves the
    // transfer waiting, and the look then builds its own popup for it.
    vorn::TransactionModel* model = newest_waiting();
    ASSERT_NE(nullptr, model);
    clear_popups();
    auto* popup = new TransactionPopup(model);
    QPointer<TransactionPopup> alive(popup);
    vorn::NotificationStack::instance()->add(popup);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // A condition that never holds makes this a plain wait of 400 ms with events running, so that
    // the popup has settled before it is measured. The result is of no interest.
    wait_until([] { return false; }, std::chrono::milliseconds(400));
    QLabel* text = popup->text();
    // No tooltip means that the label has the whole sentence. A tooltip means that the label was
    // shortened, and then the tooltip must carry the full sentence in its composed form.
    if (text->toolTip().isEmpty())
      EXPECT_EQ(sentence.toStdString(), text->text().toStdString());
    else
      EXPECT_EQ(vorn::plain_text::composed_tip(sentence).toStdString(),
                text->toolTip().toStdString());
    // In any other format a name with tags in it could be rendered as markup.
    EXPECT_EQ(Qt::PlainText, text->textFormat());
    EXPECT_LE(text->heightForWidth(text->width()), text->height()) << "the sentence is cut";
    EXPECT_LE(text->minimumSizeHint().width(), text->width()) << "a word is cut";
    EXPECT_TRUE(popup->rect().contains(text->geometry()));
    // No short word alone on the last line (a name as wide as the line
    // may take it).
    const int room = text->contentsRect().width();
    // The same text, font and width as the label's, broken into lines so that the last one can be
    // looked at.
    const QStringList lines = vorn::wrapped_lines(text->text(), text->font(), room);
    // Passes when there is one line, when the last line has at least two words, or when its lone
    // word takes more than half the line: with a room of 200, a word of 120 may stand alone and
    // one of 80 may not.
    EXPECT_TRUE(lines.size() == 1 || lines.back().contains(QLatin1Char(' ')) ||
                text->fontMetrics().horizontalAdvance(lines.back()) > room / 2)
        << "a word alone on the last line: " << lines.join(QLatin1Char('|')).toStdString();
    for (QPushButton* button : {popup->accept_button(), popup->later_button()}) {
      EXPECT_TRUE(popup->rect().contains(button->geometry()));
      EXPECT_LE(button->sizeHint().width(), button->width()) << "a caption is cut";
      EXPECT_LE(button->sizeHint().height(), button->height()) << "a caption is cut";
    }
    EXPECT_GE(popup->height(), TransactionPopup::margin + TransactionPopup::canvas_height +
                                   TransactionPopup::picture_bottom)
        << "the picture is cut";
    if (!screens.isEmpty()) {
      // Window 0 stands for the whole screen, so the popup's frame, in global coordinates, picks
      // its part. The shot shows what the display shows, which popup->grab() would not, as it
      // renders the widget anew.
      QRect place = popup->frameGeometry();
      QPixmap shot =
          popup->screen()->grabWindow(0, place.x(), place.y(), place.width(), place.height());
      EXPECT_TRUE(shot.save(
          screens + QStringLiteral("/transaction-popup-%1.png").arg(QString::fromLatin1(name))));
    }
    // U+2026 is the ellipsis put where a name was cut.
    shortened = text->text().contains(QChar(0x2026));
    popup->close();
    EXPECT_TRUE(wait_until([&] { return alive.isNull(); }));
  };

  // Nothing is accepted in this test, so each transfer stays waiting and the totals passed to
  // bob_sends rise from 1 to 6. newest_waiting() gives each look the transfer just sent.
  bob_sends({make_file("letter.txt", 10).string()}, 1);
  look("one-file", QStringLiteral("Bob wants to send you letter.txt"));

  bfs::path folder = scratch / "holiday photos";
  bfs::create_directories(folder);
  std::ofstream((folder / "beach.jpg").string()) << "1";
  bob_sends({folder.string()}, 2);
  look("folder", QStringLiteral("Bob wants to send you holiday photos"));

  bob_sends({make_file("a.txt", 1).string(), make_file("b.txt", 1).string(),
             make_file("c.txt", 1).string()},
            3);
  look("files", QStringLiteral("Bob wants to send you 3 files"));

  // Bob's picture: the next popup cuts it to the circle.
  std::uint32_t bob = bob_id();
  QByteArray picture = bobs_picture();
  control_bytes("/blobs/" + hub->user(bob).record().key, picture);
  hub->fetch_avatar(bob);  // as when the engine tells of a new picture
  // The next popup composes its picture when first painted, so the new bytes have to be in the hub
  // before it is made.
  ASSERT_TRUE(wait_until([&] { return hub->avatar_bytes(bob) == picture; }));
  bob_sends({make_file("notes.txt", 1).string()}, 4);
  look("picture", QStringLiteral("Bob wants to send you notes.txt"));

  // A long name and a long file name wrap over several lines.
  const char* long_name = "Bartholomew Fitzgerald-Montgomery";
  driver->ok({{"op", "set_fullname"}, {"name", long_name}});
  // The new name reaches the hub through the service; a popup made earlier would still say "Bob".
  ASSERT_TRUE(wait_until([&] { return hub->user(bob).fullname() == QLatin1String(long_name); }));
  const char* long_file =
      "Quarterly report for the board of directors and the shareholders, second half of the year, "
      "final version (2).pdf";
  bob_sends({make_file(long_file, 1).string()}, 5);
  // The file's name is longer than a sentence keeps: its middle goes.
  look("long", TransactionPopup::sentence(QLatin1String(long_name), {QLatin1String(long_file)}));

  // A name without spaces is broken where it must be.
  const char* unbroken = "IMG_20261224_183042_the_whole_family_at_the_lake_HDR.jpg";
  bob_sends({make_file(unbroken, 1).string()}, 6);
  // The whole sentence is expected although the label shortens it, because a shortened label is
  // compared by its tooltip.
  look("unbroken", QStringLiteral("%1 wants to send you %2")
                       .arg(QLatin1String(long_name), QLatin1String(unbroken)));
  EXPECT_TRUE(shortened) << "the long name shows whole";
}

// A popup whose transfer is gone before it is first painted still shows a
// person: the picture of someone who gave none, cut to the circle.
TEST(TransactionPopupPicture, NobodysPopupShowsTheDefaultPicture) {
  // No model at all stands for a transfer that is already gone. The popup is never put on the
  // stack; grab() alone makes it paint.
  auto* popup = new TransactionPopup(nullptr);
  QPointer<TransactionPopup> alive(popup);
  popup->grab();
  QPixmap shown;
  for (const QLabel* label : popup->findChildren<QLabel*>())
    if (!label->pixmap().isNull()) shown = label->pixmap();
  ASSERT_FALSE(shown.isNull()) << "the popup shows no picture";
  const QImage canvas = shown.toImage();
  // Built from the same resource, scaled to the avatar's side, so that its pixels can be compared
  // one by one with the popup's canvas.
  const QImage expected = QPixmap(vorn::resources::texts::default_avatar)
                              .scaled(TransactionPopup::avatar_side, TransactionPopup::avatar_side,
                                      Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .toImage();
  ASSERT_FALSE(expected.isNull());
  const int centre = TransactionPopup::avatar_side / 2;
  // The centre, a point near the top and one near the left edge: all inside the circle and away
  // from the badge at the bottom right.
  for (const QPoint at : {QPoint(centre, centre), QPoint(centre, 8), QPoint(8, centre)}) {
    EXPECT_EQ(255, canvas.pixelColor(at).alpha()) << at.x() << "," << at.y();
    // rgb() leaves transparency out, which is why alpha has its own check above.
    EXPECT_EQ(expected.pixelColor(at).rgb(), canvas.pixelColor(at).rgb())
        << at.x() << "," << at.y();
  }
  EXPECT_EQ(0, canvas.pixelColor(0, 0).alpha()) << "the picture is not cut to the circle";
  // The popup was never shown or closed, so nothing else deletes it and the test must.
  delete alive.data();
}

TEST_F(HubPopups, APopupOutlivesItsModel) {
  bob_sends({make_file("a.txt", 10).string()}, 1);
  auto* popup = new TransactionPopup(waiting());
  QPointer<TransactionPopup> alive(popup);
  int asked = 0;
  QObject::connect(popup, &TransactionPopup::activated, [&] { ++asked; });
  vorn::NotificationStack::instance()->add(popup);
  // Ends the hub and its models while the popup is still on the stack. From here the popup must
  // paint and take a click without its model: no `activated`, but it still closes.
  hub.reset();
  popup->grab();
  QTest::mouseClick(popup->accept_button(), Qt::LeftButton);
  EXPECT_EQ(0, asked) << "nothing left to accept";
  EXPECT_TRUE(wait_until([&] { return alive.isNull(); }));
}

}  // namespace
