// The send view against the real hub and engine: what each choice of
// recipients starts, what a refusal leaves, drops and keys.
#include "vorn-gui-qt/panels/send/send_view.hh"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include <QApplication>
#include <QSignalSpy>

#include "engine/facade/api.hh"
#include "panel_fixture.hh"
#include "vimo/core/log/scoped_logger.hh"
#include "vimo/core/log/text_logger.hh"
#include "vorn-gui-qt/hub/models/link_model.hh"
#include "vorn-gui-qt/hub/models/transaction_model.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/panels/recipients/search_field.hh"
#include "vorn-gui-qt/panels/send/file_item.hh"
#include "vorn-gui-qt/panels/send/files_panel.hh"
#include "vorn-gui-qt/panels/send/message_field.hh"
#include "vorn-gui-qt/panels/send/send_bar.hh"
#include "vorn-gui-qt/toolkit/painting/separator_line.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"
#include "vorn-gui-qt/toolkit/widgets/page_indicator.hh"
#include "vorn-gui-qt/toolkit/widgets/tab.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"
#include "vorn-gui-qt/toolkit/windows/popup.hh"

namespace {

namespace bfs = boost::filesystem;
using vorn::Recipient;
using vorn_test::Driver;
using vorn_test::PanelFixture;

// Each test drives a shown SendView over the fixture's hub: files go in through add or a drop,
// recipients through the search, the text through the message box. The view's signals and
// started() then tell what went out.
class SendViewTest : public PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    view = std::make_unique<vorn::SendView>(hub.get());
    view->show();
  }
  // The view holds the fixture's hub, so it goes before the base takes that down.
  void TearDown() override {
    view.reset();
    PanelFixture::TearDown();
  }
  // Paths travel as bytes, since a file name need not be valid UTF-8.
  void add(const bfs::path& path) { view->files()->add_file(bytes(path)); }
  std::unique_ptr<vorn::SendView> view;
};

// One engine call as the engine recorded it: to whom, on which device.
struct Call {
  std::uint32_t recipient;
  // Empty when the call is for the person and not for one device.
  std::string device;
};

TEST_F(SendViewTest, EachChoiceOfRecipientsStartsItsCalls) {
  // Two people, two more devices of Alice, and two addresses nobody has.
  bob_driver();
  Driver carol(scratch / "carol", *service);
  carol.ok({{"op", "register"},
            {"name", "Carol"},
            {"login", "carol@example.com"},
            {"password", "carol's password"}});
  std::vector<std::unique_ptr<Driver>> laptops;
  std::vector<std::string> devices;
  for (const char* name : {"laptop-1", "laptop-2"}) {
    laptops.push_back(std::make_unique<Driver>(scratch / name, *service));
    laptops.back()->ok({{"op", "login"}, {"login", alice}, {"password", alice_password}});
    // Each laptop is asked for its own device id, so devices[i] belongs to laptops[i].
    devices.push_back(laptops.back()->ok({{"op", "device"}})["device"].get<std::string>());
  }
  // The view goes before the new sign-in and is built on the hub that is there afterwards, which
  // then knows all three devices.
  view.reset();
  sign_in_again();
  view = std::make_unique<vorn::SendView>(hub.get());
  view->show();
  const std::uint32_t me = hub->my_id();
  const std::uint32_t bob = bob_id();
  const std::uint32_t carol_id = hub->user_id("carol@example.com");
  // 0 is the answer for an address without a user, and as a recipient it would make the row with
  // two people meaningless.
  ASSERT_NE(0u, carol_id);
  ASSERT_EQ(3u, hub->devices().size()) << "three devices";
  // The lookup is dereferenced unchecked and runs while the table below is being built, so the hub
  // must already know the laptops. That is why the count of devices is asserted first.
  auto device = [&](int i) { return *hub->device(QString::fromStdString(devices[i])); };
  const QString dana = QStringLiteral("dana@example.com");
  const QString eve = QStringLiteral("eve@example.com");

  struct Row {
    const char* name;
    std::vector<Recipient> chosen;
    // Filled once the addresses have users.
    std::vector<std::function<Call()>> calls;
  };
  std::vector<Row> rows = {
      {"one person", {Recipient(bob)}, {[&] {
         return Call{bob, ""};
       }}},
      {"two people",
       {Recipient(carol_id), Recipient(bob)},
       {[&] {
          // People are called in the order of their ids, whichever was chosen first, hence min
          // here and max for the second call.
          return Call{std::min(bob, carol_id), ""};
        },
        [&] {
          return Call{std::max(bob, carol_id), ""};
        }}},
      {"one device", {Recipient(me, device(0))}, {[&] {
         return Call{me, devices[0]};
       }}},
      {"two devices",
       {Recipient(me, device(1)), Recipient(me, device(0))},
       {[&] {
          // Devices are expected in the order they were chosen, 1 before 0, unlike people.
          return Call{me, devices[1]};
        },
        [&] {
          return Call{me, devices[0]};
        }}},
      {"one address", {Recipient(0, boost::none, dana)}, {[&] {
         return Call{hub->user_id(dana.toStdString()), ""};
       }}},
      {"two addresses and a person",
       {Recipient(bob), Recipient(0, boost::none, eve), Recipient(0, boost::none, dana)},
       {[&] {
          // Addresses come before people, though Bob was chosen first, and keep their own order:
          // eve, dana, Bob. Dana got a user in the row before and eve has none yet, yet both are
          // chosen by address.
          return Call{hub->user_id(eve.toStdString()), ""};
        },
        [&] {
          return Call{hub->user_id(dana.toStdString()), ""};
        },
        [&] {
          return Call{bob, ""};
        }}},
  };
  const bfs::path file = make_file("notes.txt", 2000);
  // Whether a transaction sent to the service since the row began names
  // `device` as its recipient's device.
  auto device_requested = [&](const std::string& device) {
    for (const nlohmann::json& request : control("GET", "/requests")) {
      const std::string body = request.value("body", std::string());
      // The bodies are searched as plain text. Both the field name and the id must stand in the
      // same body, as an id could also turn up in a request of another kind.
      if (body.find("recipient_device_id") != std::string::npos &&
          body.find(device) != std::string::npos)
        return true;
    }
    return false;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Forgets the requests of earlier rows. devices[0] is named in two rows, and the second would
    // otherwise pass on the first one's request.
    control("DELETE", "/requests");
    add(file);
    for (const Recipient& r : row.chosen) view->search()->select(r);
    // The row's name makes each message different, and the umlaut checks that the text arrives as
    // UTF-8.
    view->message()->edit()->setText(QString::fromUtf8("für %1").arg(QString::fromUtf8(row.name)));
    QSignalSpy sent(view.get(), &vorn::SendView::sent);
    view->send(false);
    // No waiting here: with a plain file to send, the signal has come by the time send returns.
    ASSERT_EQ(1, sent.size());
    const std::vector<std::uint32_t> ids = view->started();
    // Asserted, because the loop below uses one index for both the ids and the expected calls.
    ASSERT_EQ(row.calls.size(), ids.size());
    // Rising ids mean that ids[i] is the call made i-th, so it can be compared with calls[i].
    ASSERT_TRUE(std::is_sorted(ids.begin(), ids.end())) << "one call after the other";
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // The record names its recipient once the service has it; its files
      // and message may come with a later update of it.
      ASSERT_TRUE(wait_until([&] {
        // Looked up again on each try, since the hub has no model until the engine reports the
        // transaction.
        vorn::TransactionModel* model = hub->find_transaction(ids[i]);
        return model != nullptr && model->record().recipient != 0 &&
               !model->record().files.empty() && !model->record().text.empty();
      })) << "transaction "
          << ids[i] << " never reached the hub whole";
      const engine::PeerTransaction& record = hub->find_transaction(ids[i])->record();
      // The expected call is worked out now, after the wait, when an address has its user id.
      EXPECT_EQ(row.calls[i]().recipient, record.recipient) << "call " << i;
      // A device the call named travels to the service with the offer (the
      // record the engine hands back does not carry it).
      const std::string device = row.calls[i]().device;
      if (!device.empty()) {
        EXPECT_TRUE(wait_until([&] { return device_requested(device); }, std::chrono::seconds(20)))
            << "the device of call " << i << " did not reach the service";
      }
      EXPECT_EQ(std::list<std::string>{"notes.txt"}, record.files);
      EXPECT_EQ(std::string("für ") + row.name, record.text);
    }
    // The controller hides the view after a send: it empties itself.
    view->hide();
    EXPECT_FALSE(view->search()->has_selection());
    EXPECT_TRUE(view->files()->empty());
    EXPECT_TRUE(view->message()->text().isEmpty());
    view->show();
  }
}

TEST_F(SendViewTest, NobodyChosenSendsNothing) {
  add(make_file("lonely.txt", 10));
  QSignalSpy sent(view.get(), &vorn::SendView::sent);
  // Compared with the count at the end, so it does not matter how many transactions there were to
  // begin with.
  const std::size_t before = hub->transactions().size();
  view->send(true);
  // Something that must not happen gives no signal to wait for, so a wrongly started transaction
  // gets some time to show up.
  settle(300);
  EXPECT_EQ(0, sent.size());
  EXPECT_TRUE(view->started().empty());
  EXPECT_EQ(before, hub->transactions().size());
  EXPECT_EQ(view->search()->line_edit(), view->focusWidget()) << "the search takes the keyboard";
  // Without files nothing happens either, whoever is chosen.
  view->files()->clear();
  view->search()->select(Recipient(bob_id()));
  view->send(false);
  EXPECT_EQ(0, sent.size());
  // A send without files leaves the choice alone, so the user can add files and try again.
  EXPECT_TRUE(view->search()->has_selection());
}

TEST_F(SendViewTest, TheLinkPageMakesALinkOnReturn) {
  const bfs::path file = make_file("album.zip", 5000);
  add(file);
  view->message()->edit()->setText(QStringLiteral("holiday"));
  // Page 1 is the link page and 0 the people page.
  view->set(1);
  EXPECT_TRUE(view->pages()->is_current(view->link_tab()));
  EXPECT_EQ(vorn::SendBar::link_picture, view->header()->send_button()->path());
  EXPECT_FALSE(view->search()->isVisible()) << "no recipients on the link page";
  QSignalSpy sent(view.get(), &vorn::SendView::sent);
  // The key goes to the view and not to a button or a box, so it is the view's own handling that
  // is tried.
  key(view.get(), Qt::Key_Return);
  ASSERT_EQ(1, sent.size()) << "Return makes the link without anyone chosen";
  ASSERT_EQ(1u, view->started().size());
  const std::uint32_t id = view->started().front();
  // The link can be in the hub before its name is, so both are awaited; the lookup comes first
  // because it gives null until then.
  ASSERT_TRUE(wait_until(
      [&] { return hub->find_link(id) != nullptr && !hub->find_link(id)->name().isEmpty(); }));
  EXPECT_EQ(QStringLiteral("album.zip"), hub->find_link(id)->name());
  EXPECT_TRUE(hub->transactions().empty()) << "a link sends to nobody";
}

TEST_F(SendViewTest, ARefusedSendIsSaidAndKeepsWhatWasNotSent) {
  // A user the hub knows but the engine does not: the engine refuses.
  engine::User stranger;
  // This id is given to the hub alone, so the search can choose the stranger while the engine has
  // never heard of him.
  stranger.id = 987654, stranger.name = "Stranger", stranger.contact = true;
  hub->on_user(stranger);
  const std::uint32_t bob = bob_id();
  const bfs::path file = make_file("plan.txt", 300);
  add(file);
  view->search()->select(Recipient(bob));
  view->search()->select(Recipient(stranger.id));
  // The popups already open are noted first, so that said_since returns the new messages alone.
  const std::vector<QWidget*> popups = message_popups();
  QSignalSpy sent(view.get(), &vorn::SendView::sent);
  view->send(false);
  EXPECT_EQ(0, sent.size()) << "not everything went out";
  // started() tells what went out even when the send as a whole failed and `sent` did not come.
  ASSERT_EQ(1u, view->started().size()) << "Bob's went out";
  const QStringList texts = said_since(popups);
  ASSERT_EQ(1, texts.size()) << "said";
  EXPECT_TRUE(texts[0].contains(QStringLiteral("Stranger"))) << texts[0].toStdString();
  // Whoever was reached is dropped from the choice. With the files kept, pressing send again tries
  // just the rest.
  ASSERT_EQ(1u, view->search()->selected().size());
  EXPECT_EQ(stranger.id, view->search()->selected().front().user_id)
      << "only the one not reached stays chosen";
  EXPECT_EQ(QList<QByteArray>{bytes(file)}, view->files()->paths()) << "the files stay";
  // Sent again, Bob gets nothing a second time.
  view->send(false);
  // started() covers the latest send alone: it held Bob's call after the first and is empty after
  // the second, in which the stranger was refused again.
  EXPECT_TRUE(view->started().empty());
  EXPECT_EQ(0, sent.size());
}

TEST_F(SendViewTest, ASendWaitsForTheFoldersCheck) {
  const bfs::path good = make_folder("checked", 2, 10);
  const bfs::path bad = make_folder("with-a-pipe", 1, 10);
  // Opening a pipe for reading normally blocks until somebody writes to it, so it stands for an
  // entry that cannot be sent as a file. mkfifo gives 0 on success; without the pipe the second
  // half would prove nothing.
  ASSERT_EQ(0, ::mkfifo((bad / "pipe").c_str(), 0600));
  view->search()->select(Recipient(bob_id()));
  // One spy serves both halves, so its count runs on: 1 after the good folder and still 1 after
  // the bad one.
  QSignalSpy sent(view.get(), &vorn::SendView::sent);

  // A folder that may be sent: the send goes out once it is checked.
  add(good);
  view->send(false);
  // send returns before the folder has been looked through and leaves the view waiting.
  EXPECT_TRUE(view->send_waiting());
  EXPECT_TRUE(view->started().empty()) << "nothing goes before the check";
  ASSERT_TRUE(wait_until([&] { return sent.size() == 1; }));
  EXPECT_EQ(1u, view->started().size());
  EXPECT_FALSE(view->send_waiting());

  // One that holds a pipe: named, taken out, and the send is dropped.
  view->files()->clear();
  view->search()->select(Recipient(bob_id()));
  add(bad);
  // Noted before the send, because the message comes while the check is being waited for.
  const std::vector<QWidget*> before = message_popups();
  view->send(false);
  EXPECT_TRUE(view->send_waiting());
  // The end of the waiting is what can be awaited: a dropped send emits no `sent`.
  ASSERT_TRUE(wait_until([&] { return !view->send_waiting(); }));
  EXPECT_EQ(1, sent.size()) << "nothing more sent";
  EXPECT_TRUE(view->files()->empty());
  const QStringList texts = said_since(before);
  ASSERT_EQ(1, texts.size());
  EXPECT_TRUE(texts[0].contains(QStringLiteral("with-a-pipe/pipe"))) << texts[0].toStdString();
}

TEST_F(SendViewTest, TheMessageIsNeverLogged) {
  std::ostringstream text;
  // Declared after `text`, so the logger is gone before the stream it writes to. Ignoring the
  // environment keeps settings of the machine from narrowing what is captured.
  vimo::log::ScopedLogger captured(std::make_unique<vimo::log::TextLogger>(
      text, "*:spew", vimo::log::TextLoggerOptions::ignoring_environment()));
  add(make_file("secret.txt", 10));
  view->search()->select(Recipient(bob_id()));
  // Words that would not turn up in a log by chance.
  const QString message = QStringLiteral("the-private-words-2718");
  view->message()->edit()->setText(message);
  view->send(false);
  ASSERT_EQ(1u, view->started().size());
  // Lines logged after send has returned are to be captured too.
  settle(500);
  // Without this, a log that captured nothing would pass the check below.
  EXPECT_NE(std::string::npos, text.str().find("SendView")) << "the view logged its steps";
  EXPECT_EQ(std::string::npos, text.str().find(message.toStdString()));
}

TEST_F(SendViewTest, DropsTakeLocalFilesAndFoldersOnce) {
  const QByteArray file = bytes(make_file("a.txt", 10));
  const QByteArray other = bytes(make_file("b.txt", 10));
  const QByteArray folder = bytes(make_folder("photos", 2, 10));
  // A lone byte e9 followed by a dot is no valid UTF-8 sequence. The dot also ends the hex escape,
  // which would otherwise swallow further hex digits.
  const QByteArray odd = bytes(make_file("caf\xe9.txt", 10));  // Latin-1, not UTF-8
  const QByteArray accented = bytes(make_file("caf\xc3\xa9.txt", 10));
  struct Row {
    const char* name;
    QList<QByteArray> addresses;
    bool accepted;
    QList<QByteArray> paths;
  };
  // A drop is accepted as soon as one address in it can be used, and the rest are passed over. It
  // is refused when none can: web addresses alone, or a file on another host.
  const Row rows[] = {
      {"a file", {address_of(file)}, true, {file}},
      {"a folder and a file", {address_of(folder), address_of(other)}, true, {folder, other}},
      {"a web address and a file", {"https://example.com/x.zip", address_of(file)}, true, {file}},
      {"only web addresses", {"https://example.com/x.zip", "ftp://example.com/y"}, false, {}},
      {"the same file twice", {address_of(file), address_of(file)}, true, {file}},
      {"a name that is not UTF-8", {address_of(odd), address_of(file)}, true, {file}},
      {"a name of any script", {address_of(accented)}, true, {accented}},
      {"another host's file", {"file://elsewhere/tmp/a.txt"}, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Files add up from drop to drop, and the same one is taken once, so each row has to start
    // from none.
    view->files()->clear();
    std::unique_ptr<QMimeData> data = uri_list(row.addresses);
    EXPECT_EQ(row.accepted, drag_and_drop(view.get(), data.get()));
    EXPECT_EQ(row.paths, view->files()->paths());
  }
  // The name that is not text is refused, and said with its name.
  view->files()->clear();
  const std::vector<QWidget*> before = message_popups();
  std::unique_ptr<QMimeData> data = uri_list({address_of(odd)});
  drag_and_drop(view.get(), data.get());
  EXPECT_TRUE(view->files()->empty());
  const QStringList texts = said_since(before);
  ASSERT_EQ(1, texts.size());
  // ef bf bd is U+FFFD, the replacement character, which stands in the message for the byte that
  // could not be decoded.
  EXPECT_TRUE(texts[0].contains(QString::fromUtf8("caf\xef\xbf\xbd.txt")))
      << texts[0].toStdString();
  // One of another script goes to the engine as it is.
  drag_and_drop(view.get(), uri_list({address_of(accented)}).get());
  view->search()->select(Recipient(bob_id()));
  view->send(false);
  ASSERT_EQ(1u, view->started().size());
  ASSERT_TRUE(wait_until([&] {
    vorn::TransactionModel* model = hub->find_transaction(view->started().front());
    return model != nullptr && !model->record().files.empty();
  }));
  // Compared byte by byte: the engine got c3 a9 as it was dropped, neither normalised nor
  // replaced.
  EXPECT_EQ(std::list<std::string>{"caf\xc3\xa9.txt"},
            hub->find_transaction(view->started().front())->record().files);
}

TEST_F(SendViewTest, KeysOfTheView) {
  add(make_file("k.txt", 10));
  QSignalSpy canceled(view.get(), &vorn::SendView::canceled);
  QSignalSpy files(view.get(), &vorn::SendView::files_key_pressed);
  QSignalSpy sent(view.get(), &vorn::SendView::sent);
  struct Row {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool link_page_after;
    // Totals since the start of the test, not per row, as the spies are never cleared: the two F
    // keys bring `files` to 1 and then 2, and it stays 2 in the rows after.
    int canceled, files, sent;
  };
  // The order matters: each key acts on the page the row before left. With two pages, Right twice
  // and Left twice both end on the people page.
  const Row rows[] = {
      {"Right goes to the link page", Qt::Key_Right, Qt::NoModifier, true, 0, 0, 0},
      {"Right wraps back", Qt::Key_Right, Qt::NoModifier, false, 0, 0, 0},
      {"Left wraps to the link page", Qt::Key_Left, Qt::NoModifier, true, 0, 0, 0},
      {"Left back to people", Qt::Key_Left, Qt::NoModifier, false, 0, 0, 0},
      {"F asks for files", Qt::Key_F, Qt::NoModifier, false, 0, 1, 0},
      {"F with Control too", Qt::Key_F, Qt::ControlModifier, false, 0, 2, 0},
      {"Return without recipients sends nothing", Qt::Key_Return, Qt::NoModifier, false, 0, 2, 0},
      {"Escape cancels", Qt::Key_Escape, Qt::NoModifier, false, 1, 2, 0},
      {"another key does nothing", Qt::Key_A, Qt::NoModifier, false, 1, 2, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    key(view.get(), row.key, row.modifiers);
    EXPECT_EQ(row.link_page_after, view->pages()->is_current(view->link_tab()));
    // The view's value is the page number, 1 for the link page, and must change along with the
    // tab.
    EXPECT_EQ(row.link_page_after ? 1 : 0, view->get()) << "the value follows the page";
    EXPECT_EQ(row.canceled, canceled.size());
    EXPECT_EQ(row.files, files.size());
    EXPECT_EQ(row.sent, sent.size());
  }
  // With someone chosen Return sends on the people page too.
  view->search()->select(Recipient(bob_id()));
  // The same key that sent nothing in the table: the chosen recipient makes the difference.
  key(view.get(), Qt::Key_Return);
  EXPECT_EQ(1, sent.size());
}

TEST_F(SendViewTest, TheMessageRowKeepsItsMarginsOnBothPages) {
  // The message stands in a row of its own, its text centred between the
  // separator (or the tabs) above and the files below.
  for (int page : {0, 1}) {
    SCOPED_TRACE(page == 0 ? "people" : "link");
    view->set(page);
    // The change of page may move and hide things by way of posted layout events, so they run
    // before the geometry is read.
    QApplication::processEvents();
    const vorn::MessageField* field = view->message();
    const QLineEdit* edit = field->edit();
    // QRect::bottom() is the last row inside the rectangle, so one more gives the first row below
    // the line. With the separator hidden the space begins at the field's own top, 0.
    const int top =
        field->separator()->isVisible() ? field->separator()->geometry().bottom() + 1 : 0;
    const int above = edit->geometry().top() - top;
    // In a field 40 high, a box from 10 with height 20 has its bottom at 29, which leaves 40 - 29
    // - 1 = 10 below, equal to the 10 above.
    const int below = field->height() - edit->geometry().bottom() - 1;
    EXPECT_GE(above, vorn::MessageField::vertical_margin);
    EXPECT_GE(below, vorn::MessageField::vertical_margin);
    // An odd amount of free space cannot be halved evenly, so one pixel of difference is allowed.
    EXPECT_LE(std::abs(above - below), 1) << above << " above, " << below << " below";
    EXPECT_EQ(vorn::MessageField::left_margin, field->findChildren<QLabel*>().first()->x());
    EXPECT_GE(edit->height(), edit->fontMetrics().height()) << "the text is clipped";
  }
}

TEST_F(SendViewTest, ShowingStartsOnThePeoplePage) {
  // Leaves the view on the page it must not come back on; otherwise the checks would hold without
  // any reset.
  view->set(1);
  view->hide();
  view->show();
  EXPECT_TRUE(view->pages()->is_current(view->people_tab()));
  EXPECT_EQ(0, view->get());
  EXPECT_EQ(vorn::SendBar::people_picture, view->header()->send_button()->path());
}

}  // namespace
