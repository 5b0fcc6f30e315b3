// People through the hub: the recipient search at the service, presence
// and pictures arriving, against the local service with a second party.
#include <gtest/gtest.h>

#include <thread>

#include <QBuffer>
#include <QImage>

#include "engine/facade/api.hh"
#include "hub_fixture.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

namespace {

using vorn_test::HubFixture;

// Drives a hub signed in as Alice against a running service, with Bob acting through a second
// driver. The base set-up goes first, because the sign-up and the signal connection need its hub.
// Lookups, pictures and presence arrive later, so a test asks, waits until a counter or a value
// shows the answer and only then reads the result. control() sets the service's state and reads
// its request counts. The connection that raises answers belongs to the hub present at set-up; a
// hub made later by make_hub() does not raise it.
class HubPeople : public HubFixture {
 protected:
  void SetUp() override {
    HubFixture::SetUp();
    sign_up_alice();
    bob_driver();
    QObject::connect(hub.get(), &vorn::State::search_results_changed, [this] { ++answers; });
  }
  int answers = 0;
};

TEST_F(HubPeople, AnAddressIsLookedUpAtTheService) {
  // search() returns the users known here at once; what the service finds is read from
  // search_result_ids() after the signal.
  std::vector<std::uint32_t> local = hub->search(QString::fromLatin1(bob));
  EXPECT_TRUE(local.empty()) << "Bob is not known here yet";
  ASSERT_TRUE(wait_until([&] { return answers == 1; }));
  std::vector<std::uint32_t> found = hub->search_result_ids();
  ASSERT_EQ(1u, found.size());
  vorn::UserModel& model = hub->user(found.front());
  EXPECT_EQ(QStringLiteral("Bob"), model.fullname());
  EXPECT_TRUE(model.addresses().contains(QString::fromLatin1(bob)));

  // Texts that are not one whole address never reach the service.
  int before = control("GET", "/hits").value("user_by_key_path", 0);
  for (const char* text : {"bob", "bob@@example.com", "a@b@example.com", "Bob"})
    hub->search(QString::fromLatin1(text));
  ASSERT_TRUE(wait_until([&] { return answers == 2; })) << "the last one answers, empty";
  EXPECT_TRUE(hub->search_result_ids().empty());
  // The earlier count was taken after Bob's own lookup had answered, so that request is in both
  // numbers and one more from the four texts would show.
  EXPECT_EQ(before, control("GET", "/hits").value("user_by_key_path", 0));
}

TEST_F(HubPeople, AQuickSecondSearchSupersedesTheFirst) {
  hub->search(QString::fromLatin1(bob));
  hub->search(QStringLiteral("nobody@example.com"));
  ASSERT_TRUE(wait_until([&] { return answers >= 1; }));
  // The predicate never holds, so this waits the whole second, in which a late answer to the first
  // search would raise answers to 2.
  wait_until([] { return false; }, std::chrono::milliseconds(1000));
  EXPECT_EQ(1, answers);
  EXPECT_TRUE(hub->search_result_ids().empty()) << "only the second lookup counts";

  // An empty text answers from the known users and abandons the lookup.
  hub->search(QString::fromLatin1(bob));
  hub->search(QString());
  wait_until([] { return false; }, std::chrono::milliseconds(1500));
  // Still the 1 from before: the empty text raises no signal, and Bob's lookup was given up before
  // it could answer.
  EXPECT_EQ(1, answers);
}

TEST_F(HubPeople, PresenceAndPicturesArrive) {
  std::uint32_t id = bob_id();
  vorn::UserModel& model = hub->user(id);
  EXPECT_TRUE(model.online()) << "Bob is signed in";

  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  // Stored at the service under Bob's record key before the first ask, so that the fetch finds it.
  control_bytes("/blobs/" + model.record().key, png);

  int changes = 0;
  QObject::connect(&model, &vorn::UserModel::avatar_changed, [&] { ++changes; });
  EXPECT_TRUE(hub->avatar_bytes(id).isEmpty()) << "the first ask starts the fetch";
  // The predicate asks again on each pass, until the bytes returned are exactly the PNG that was
  // stored.
  ASSERT_TRUE(wait_until([&] { return hub->avatar_bytes(id) == png; }))
      << "the picture never arrived";
  EXPECT_GE(changes, 1);
  // Kept as a reference, since the check below compares addresses: a second call to avatar() must
  // give the same object, not an equal copy.
  const QPixmap& picture = model.avatar();
  EXPECT_EQ(QSize(16, 16), picture.size());
  EXPECT_EQ(QColor(Qt::red), picture.toImage().pixelColor(3, 3));
  EXPECT_EQ(&picture, &model.avatar()) << "decoded once";

  EXPECT_TRUE(hub->avatar_bytes(0).isEmpty()) << "the null id fetches nothing";

  // Once they share a transfer, Alice hears when Bob's device comes and
  // goes.
  driver->ok({{"op", "send"}, {"to", alice}, {"files", {make_file("x", 1).string()}}});
  // The transfer has to reach Alice before Bob's driver goes, or the two would not yet be related
  // when his presence changes.
  ASSERT_TRUE(wait_until([&] { return hub->acceptable_count() == 1; }));
  int changes_of_presence = 0;
  QObject::connect(&model, &vorn::UserModel::online_changed, [&] { ++changes_of_presence; });
  driver.reset();
  EXPECT_TRUE(wait_until([&] { return !model.online(); })) << "Bob stayed present";
  driver = std::make_unique<vorn_test::Driver>(scratch / "bob", *service);
  driver->ok({{"op", "login"}, {"login", bob}, {"password", bob_password}});
  EXPECT_TRUE(wait_until([&] { return model.online(); })) << "Bob did not come back";
  // One change for going and one for coming back; a repeated report of the same state would raise
  // the count.
  EXPECT_EQ(2, changes_of_presence);
}

TEST_F(HubPeople, TheAccountsDevicesThisOneOnLinux) {
  boost::optional<vorn::Device> here = hub->this_device();
  ASSERT_TRUE(here.has_value());
  EXPECT_EQ(QString::fromStdString(hub->device_id()), here->id);
  EXPECT_EQ(QStringLiteral("Linux"), here->os);
  EXPECT_EQ(vorn::Device::kind_linux, here->kind);
  EXPECT_EQ(QStringLiteral("My Linux computer"), here->name) << "the service's name reads better";
  EXPECT_FALSE(hub->device(QStringLiteral("00000000-0000-0000-0000-000000000000")).has_value());

  // Signed out, the engine lists nothing: this device is none, not a throw.
  make_hub();
  EXPECT_TRUE(hub->devices().empty());
  EXPECT_FALSE(hub->this_device().has_value());

  // Alice has signed in on a second device meanwhile; signing in here
  // again makes this device the one used last, listed first.
  vorn_test::Driver laptop(scratch / "alice-laptop", *service);
  laptop.ok({{"op", "login"}, {"login", alice}, {"password", alice_password}});
  std::string laptop_id = laptop.ok({{"op", "device"}})["device"].get<std::string>();
  // More than a second apart, the two sign-ins differ even in times counted in whole seconds, so
  // the order of the list is definite.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  int status = 0;
  // Connected anew because make_hub() put another hub in place. status starts at 0, so any other
  // code ends the wait, and a refusal then fails at once at the check for 1.
  QObject::connect(hub.get(), &vorn::State::log_in_finished, [&](int code) { status = code; });
  hub->log_in(alice, alice_password);
  ASSERT_TRUE(wait_until([&] { return status != 0; }));
  ASSERT_EQ(1, status);
  std::vector<vorn::Device> list = hub->devices();
  // Must stop the test on failure: with one device front() and back() would be the same, and with
  // none they would be undefined.
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(QString::fromStdString(hub->device_id()), list.front().id);
  EXPECT_EQ(QString::fromStdString(laptop_id), list.back().id);
  EXPECT_TRUE(hub->device(QString::fromStdString(laptop_id)).has_value());
}

TEST_F(HubPeople, TheUsersOwnPictureIsUploadedAndShown) {
  QPixmap picture(20, 20);
  picture.fill(Qt::blue);
  int changes = 0;
  QObject::connect(&hub->me(), &vorn::UserModel::avatar_changed, [&] { ++changes; });
  ASSERT_TRUE(hub->set_my_avatar(picture));
  // Checked without a wait: the signal must have come, and the new picture be in place, by the
  // time set_my_avatar() returns.
  EXPECT_EQ(1, changes);
  EXPECT_EQ(QColor(Qt::blue), hub->me().avatar().toImage().pixelColor(5, 5));
  EXPECT_FALSE(hub->set_my_avatar(QPixmap())) << "nothing to upload";
}

TEST_F(HubPeople, AProfileChangeOfARelatedUserIsAnnounced) {
  driver->ok({{"op", "send"}, {"to", alice}, {"files", {make_file("x", 1).string()}}});
  ASSERT_TRUE(wait_until([&] { return hub->acceptable_count() == 1; }));
  // Searches the popups on show for the exact sentence, new name included, and passes over popups
  // of other kinds or with other texts.
  auto told = [&] {
    for (vorn::Popup* popup : vorn::NotificationStack::instance()->popups())
      if (auto* message = dynamic_cast<vorn::MessagePopup*>(popup))
        if (message->text()->text() == QStringLiteral("Bob Builder has a new profile")) return true;
    return false;
  };
  driver->ok({{"op", "set_fullname"}, {"name", "Bob Builder"}});
  EXPECT_TRUE(wait_until(told)) << "no notice of Bob's new name";
}

TEST_F(HubPeople, AccountValuesComeFromTheService) {
  int level_changes = 0;
  QObject::connect(hub.get(), &vorn::State::account_level_changed, [&] { ++level_changes; });
  // link_host stays empty until the service's first values are in; only then are new ones posted.
  ASSERT_TRUE(wait_until([&] { return !hub->account().link_host.get().empty(); }));
  EXPECT_EQ("127.0.0.1:" + std::to_string(service->api_port()), hub->account().link_host.get());
  control("POST", "/account_values", {{"login", alice}, {"level", 1}, {"quota", 5000}});
  // Both come, though not always in the same telling (under a sanitizer
  // the level was seen first): the level changes once all the same.
  ASSERT_TRUE(wait_until([&] {
    return hub->account().account_level.get() == 1 && hub->account().account_bytes_a.get() == 5000;
  }));
  EXPECT_EQ(1, level_changes);
}

TEST_F(HubPeople, TheHubGoesDuringALookupAndAPictureFetch) {
  // Found before the delays are set, so that they cannot hold this step up.
  std::uint32_t id = bob_id();
  // The service holds both answers long past the hub's life.
  for (const char* route : {"user_path", "user_by_key_path", "blob_path"})
    control("POST", "/script", {{"route", route}, {"delay", 30}});
  auto lookups = [&] {
    nlohmann::json hits = control("GET", "/hits");
    return hits.value("user_path", 0) + hits.value("user_by_key_path", 0);
  };
  // Taken after the set-up's own requests, so only a rise above it shows that the search went out.
  // Both routes are summed, whichever of them the lookup uses.
  const int before = lookups();
  hub->search(QStringLiteral("carol@example.com"));
  EXPECT_TRUE(hub->avatar_bytes(id).isEmpty());
  ASSERT_TRUE(wait_until([&] { return lookups() > before; })) << "the lookup never went out";
  // The lookup is still unanswered here: the wait ended when the service counted the request, not
  // when it replied.
  hub.reset();
  EXPECT_EQ(nullptr, engine::api::current_engine()) << "the engine went with the hub";
  EXPECT_EQ(0, answers) << "the abandoned lookup reached nobody";
  // Nothing of the old hub is left to answer into the new one.
  make_hub();
  // Half a second for anything late to arrive while the new hub runs. No expectation follows;
  // getting through it is the check.
  wait_until([] { return false; }, std::chrono::milliseconds(500));
}

}  // namespace
