// The incoming-transfer popup: its sentence, its buttons and its picture,
// over the real hub with a second party sending.
#include "vorn-gui-qt/panels/transaction_popup.hh"

#include <gtest/gtest.h>

#include <fstream>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "hub_fixture.hh"
#include "vorn-gui-qt/hub/statuses.hh"
#include "vorn-gui-qt/hub/transaction_model.hh"
#include "vorn-gui-qt/toolkit/message_popup.hh"
#include "vorn-gui-qt/toolkit/notification_stack.hh"

namespace {

namespace bfs = boost::filesystem;
using vorn::TransactionPopup;
using vorn_test::HubFixture;

// The sentence comes from a function called without a popup, so this needs no hub. Just a single
// entry is named, be it a file or a folder; any other number is given as a count, zero included.
TEST(TransactionPopupText, OneFileItsNameElseHowMany) {
  struct Row {
    QVector<QString> files;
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

// Alice is the user of the hub under test and Bob the second party whose sends reach her. The
// popups are looked up on the one shared NotificationStack.
class HubPopups : public HubFixture {
 protected:
  void SetUp() override {
    HubFixture::SetUp();
    sign_up_alice();
    bob_driver();
  }

  // Bob sends `paths`; waits until Alice can accept `count` transfers.
  void bob_sends(const std::vector<std::string>& paths, int count) {
    driver->ok({{"op", "send"}, {"to", alice}, {"files", paths}});
    // `count` is the total waiting, not what this call adds: three calls in a row pass 1, 2 and 3.
    // A failed assertion here leaves this helper but does not stop the test that called it.
    ASSERT_TRUE(wait_until([&] { return hub->acceptable_count() == count; }));
  }

  template <class P>
  P* newest() {
    // Null when the stack is empty or its last popup is of another kind, so callers assert the
    // result, and with it the kind of popup shown.
    const auto& popups = vorn::NotificationStack::instance()->popups();
    return popups.isEmpty() ? nullptr : dynamic_cast<P*>(popups.back());
  }

  vorn::TransactionModel* waiting() {
    // The first transfer that can still be accepted, or null. The model stays the hub's, and once
    // a transfer is accepted it is no longer found here.
    for (const vorn::TransactionModel& model : hub->transactions())
      if (model.acceptable()) return const_cast<vorn::TransactionModel*>(&model);
    return nullptr;
  }
};

TEST_F(HubPopups, OneWaitingTransferGetsItsPopupAndItsButtonAccepts) {
  bfs::path folder = scratch / "holiday photos";
  bfs::create_directories(folder);
  std::ofstream((folder / "one.jpg").string()) << "1";
  std::ofstream((folder / "two.jpg").string()) << "2";
  // The folder goes as one entry, so the sentence names it and does not count the two pictures
  // inside.
  bob_sends({folder.string()}, 1);
  // The stack is shared, so popups are counted from what was there before.
  int before = vorn::NotificationStack::instance()->popups().size();
  hub->notify_pending();
  ASSERT_EQ(before + 1, vorn::NotificationStack::instance()->popups().size());
  auto* popup = newest<TransactionPopup>();
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(QStringLiteral("Bob wants to send you holiday photos"), popup->text()->text());
  EXPECT_EQ(TransactionPopup::timeout_ms, popup->timeout());
  EXPECT_EQ(TransactionPopup::popup_width, popup->width());

  // Its picture is composed on the first paint: the avatar cut to a
  // circle, the badge at its bottom right.
  QPixmap shown = popup->grab();
  QLabel* picture = nullptr;
  // The labels are told apart by having a pixmap; the one with the sentence has none.
  for (QLabel* label : popup->findChildren<QLabel*>())
    if (!label->pixmap().isNull()) picture = label;
  ASSERT_NE(nullptr, picture);
  QImage canvas = picture->pixmap().toImage();
  EXPECT_EQ(QSize(TransactionPopup::canvas_width, TransactionPopup::canvas_height), canvas.size());
  // The corner of the canvas lies outside the round avatar and must stay fully transparent, alpha
  // 0, where the points inside avatar and badge are opaque, 255.
  EXPECT_EQ(0, qAlpha(canvas.pixel(0, 0))) << "outside the circle";
  EXPECT_EQ(255, qAlpha(canvas.pixel(24, 20))) << "the avatar";
  EXPECT_EQ(255,
            qAlpha(canvas.pixel(TransactionPopup::badge_x + 13, TransactionPopup::badge_y + 13)))
      << "the badge";
  // Who wants to look at it names a folder.
  if (qEnvironmentVariableIsSet("VORN_SCREENS_DIR"))
    shown.save(qEnvironmentVariable("VORN_SCREENS_DIR") + QStringLiteral("/transaction-popup.png"));

  // Taken before the click: afterwards the transfer is accepted and waiting() would not find it.
  std::uint32_t id = waiting()->id();
  std::vector<std::uint32_t> asked;
  QObject::connect(popup, &TransactionPopup::activated,
                   [&](std::uint32_t which) { asked.push_back(which); });
  // A QPointer turns null when its object is deleted, so it can be asked after the popup has gone,
  // when `popup` may not be used.
  QPointer<TransactionPopup> alive(popup);
  QTest::mouseClick(popup->accept_button(), Qt::LeftButton);
  EXPECT_EQ(std::vector<std::uint32_t>{id}, asked);
  EXPECT_EQ(vorn::status::accepted, status_of(id)) << "the hub accepted it";
  EXPECT_TRUE(wait_until([&] { return alive.isNull(); })) << "the popup closed";
}

TEST_F(HubPopups, TheSecondButtonOnlyCloses) {
  bob_sends({make_file("a.txt", 10).string()}, 1);
  hub->notify_pending();
  auto* popup = newest<TransactionPopup>();
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(QStringLiteral("Bob wants to send you a.txt"), popup->text()->text());
  int asked = 0;
  QObject::connect(popup, &TransactionPopup::activated, [&] { ++asked; });
  QPointer<TransactionPopup> alive(popup);
  QTest::mouseClick(popup->later_button(), Qt::LeftButton);
  EXPECT_TRUE(wait_until([&] { return alive.isNull(); }));
  EXPECT_EQ(0, asked);
  // The transfer is still found among those waiting, so closing the popup neither accepted nor
  // refused it.
  EXPECT_EQ(vorn::status::waiting_acceptance, status_of(waiting()->id()));
}

TEST_F(HubPopups, SeveralWaitingTransfersGetOneMessageAndNoneNothing) {
  int before = vorn::NotificationStack::instance()->popups().size();
  hub->notify_pending();
  EXPECT_EQ(before, vorn::NotificationStack::instance()->popups().size()) << "none: nothing";
  bob_sends({make_file("a.txt", 10).string()}, 1);
  // Two files in one send, so that four files make three transfers: the message counts transfers.
  bob_sends({make_file("b.txt", 10).string(), make_file("c.txt", 10).string()}, 2);
  bob_sends({make_file("d.txt", 10).string()}, 3);
  hub->notify_pending();
  auto* message = newest<vorn::MessagePopup>();
  ASSERT_NE(nullptr, message);
  EXPECT_EQ(QStringLiteral("3 transfers are waiting for you"), message->text()->text());
  EXPECT_EQ(5000, message->timeout());
}

TEST_F(HubPopups, APopupOutlivesItsModel) {
  bob_sends({make_file("a.txt", 10).string()}, 1);
  // Built by hand, not through notify_pending, so the test holds the popup itself and can take its
  // model away.
  auto* popup = new TransactionPopup(waiting());
  QPointer<TransactionPopup> alive(popup);
  int asked = 0;
  QObject::connect(popup, &TransactionPopup::activated, [&] { ++asked; });
  vorn::NotificationStack::instance()->add(popup);
  // The model goes with the hub before the popup has been painted or clicked, so both must manage
  // without it.
  hub.reset();
  popup->grab();
  QTest::mouseClick(popup->accept_button(), Qt::LeftButton);
  EXPECT_EQ(0, asked) << "nothing left to accept";
  // The button still closes the popup, though it announces nothing.
  EXPECT_TRUE(wait_until([&] { return alive.isNull(); }));
}

}  // namespace
