// The models and the hub's own bookkeeping, fed with records of the
// signed-in engine's users and with records the engine does not hold.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QUrlQuery>

#include "engine/facade/api.hh"
#include "engine/facade/profile.hh"
#include "hub_fixture.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/state/hub_events.hh"

namespace {

namespace api = engine::api;
namespace status = vorn::status;
using vorn_test::HubFixture;

// Feeds the hub made-up transaction, link, user and account records and checks what its models,
// counters, signals and addresses make of them. Alice is signed in first, because the records need
// her user id and this device's id to say who sent what from where. Records go in through
// on_transaction, on_link and on_user, as direct calls, so most results can be checked on the next
// line without waiting. The made-up ids are unknown to the engine, which therefore refuses actions
// on them; several tests use that to see a guess taken back.
class HubModels : public HubFixture {
 protected:
  void SetUp() override {
    HubFixture::SetUp();
    sign_up_alice();
    me = hub->my_id();
    here = hub->device_id();
  }

  // Builds a transfer of two files. The sender's device is set after construction and decides,
  // together with the sender, whether the transfer counts as sent from here: pass `here` for this
  // device, another text for a different one.
  engine::PeerTransaction peer(std::uint32_t id, std::int32_t state, std::uint32_t sender,
                               const std::string& sender_device, std::uint32_t recipient,
                               double time = 1600000000) {
    engine::PeerTransaction record(id, state, sender, vimo::UUID(), recipient, vimo::UUID(), time,
                                   {"a.txt", "b.txt"}, 10, false, "", {}, "");
    record.sender_device = sender_device;
    return record;
  }

  // Builds a link record. The parameters come as address, then key, while the record's constructor
  // takes the key first, so keep the swap when changing either. With boost::none for one of them
  // the link has no address to show.
  engine::LinkTransaction link(std::uint32_t id, std::int32_t state, const std::string& device,
                               const boost::optional<std::string>& address,
                               const boost::optional<std::string>& key) {
    std::string title = "photos.zip";
    engine::LinkTransaction record(id, title, 1600000000, key, address, 0, 4096, state,
                                   vimo::UUID(), "", "", false);
    record.device = device;
    return record;
  }

  // Hands account values to the hub as an event. sendEvent delivers before it returns and leaves
  // ownership with the caller, so the temporary unique_ptr frees the event at the end of the
  // statement. The fixed 1 and 2 are the byte values that AccountValuesAndEvents looks for.
  void set_account(const std::string& host, const std::string& pattern, std::uint32_t level) {
    const api::AccountSnapshot values{host, pattern, 1, 2, level};
    QCoreApplication::sendEvent(hub.get(), std::make_unique<vorn::AccountEvent>(values).get());
  }

  std::uint32_t me = 0;
  std::string here;
};

TEST_F(HubModels, IdsNeverChange) {
  hub->on_transaction(peer(5001, 2, 7, "elsewhere", me));
  vorn::TransactionModel& model = *hub->find_transaction(5001);
  // The foreign record also carries another status, 7 instead of 2, so a wrongly applied record
  // would show in the status as well as in the id.
  vorn::TransactionModel::Change change = model.apply(peer(5002, 7, 7, "elsewhere", me));
  EXPECT_FALSE(change.applied) << "a record of another id is dropped";
  EXPECT_EQ(5001u, model.id());
  EXPECT_EQ(2, model.status());
  EXPECT_EQ(&model, hub->find_transaction(5001)) << "the model stays where it is";

  // user makes a model for an id nobody knows and returns the same one on later calls, so
  // references to it stay usable. Id 0 is the exception and gives the placeholder.
  vorn::UserModel& unknown = hub->user(424242);
  EXPECT_EQ(424242u, unknown.id()) << "a model made for an unknown id keeps that id";
  EXPECT_TRUE(unknown.deleted());
  EXPECT_EQ(QStringLiteral("Unknown user"), unknown.fullname());
  EXPECT_EQ(&unknown, &hub->user(424242)) << "made once";
  EXPECT_EQ(0u, hub->user(0).id()) << "the null id is the placeholder";

  engine::User other;
  other.id = 424243;
  EXPECT_FALSE(unknown.refresh(other));
  EXPECT_EQ(424242u, unknown.id());

  // transaction makes a missing model, whereas find_transaction returns a pointer that can be
  // null, as find_link does.
  vorn::TransactionModel& asked = hub->transaction(6001);
  EXPECT_EQ(6001u, asked.id()) << "unknown to the engine: an empty record under that id";
}

// The last activity, the typed addresses and the avatar's state are kept by the model and not by
// the engine's record, so a new record must leave them alone.
TEST_F(HubModels, ARefreshKeepsWhatTheInterfaceLearned) {
  // Starting the driver signs Bob up, which gives him an account that the hub can look up by
  // address.
  bob_driver();
  std::uint32_t bob_id = hub->user_id(bob);
  ASSERT_NE(0u, bob_id);
  vorn::UserModel& model = hub->user(bob_id);
  // A transaction moves its sender's last activity to its own time, here 1700000000.
  hub->on_transaction(peer(5001, 7, bob_id, "elsewhere", me, 1700000000));
  EXPECT_EQ(1700000000, model.last_seen().toSecsSinceEpoch());
  model.add_address(QStringLiteral("Bob@Example.com"));
  model.add_address(QStringLiteral("bob@example.COM"));
  EXPECT_EQ(1, model.addresses().size()) << "letter case does not count";
  // Asking for the avatar clears its outdated mark; the refresh below must not set it again.
  model.avatar();
  EXPECT_FALSE(model.avatar_outdated());

  int online_changes = 0, updates = 0;
  QObject::connect(&model, &vorn::UserModel::online_changed, [&] { ++online_changes; });
  QObject::connect(&model, &vorn::UserModel::updated, [&] { ++updates; });
  engine::User record = model.record();
  record.name = "Robert";
  // The flag is flipped rather than set, so it changes whether or not Bob is online at this
  // moment. Name and presence change in one record, yet updated fires once.
  record.online = !record.online;
  hub->on_user(record);
  EXPECT_EQ(QStringLiteral("Robert"), model.fullname());
  EXPECT_EQ(1700000000, model.last_seen().toSecsSinceEpoch());
  EXPECT_EQ(1, model.addresses().size());
  EXPECT_FALSE(model.avatar_outdated());
  EXPECT_EQ(1, online_changes);
  EXPECT_EQ(1, updates);

  // An earlier activity does not move the time back.
  hub->on_transaction(peer(5002, 7, bob_id, "elsewhere", me, 1500000000));
  EXPECT_EQ(1700000000, model.last_seen().toSecsSinceEpoch());
}

// The same status means different things depending on who sent the transaction, from which device
// and to whom. A stored transfer, for example, still runs for its recipient but is over for the
// device that sent it.
TEST_F(HubModels, WhatATransactionAnswers) {
  const std::uint32_t other = 99;
  struct Row {
    std::int32_t state;
    std::uint32_t sender;
    bool from_here;
    std::uint32_t recipient;
    bool acceptable, running, final;
  };
  // The last two rows differ only in the sending device: a transfer between my own devices can be
  // accepted on the other one, not on the one that sent it.
  const Row rows[] = {
      // Offered to me from another user.
      {status::waiting_acceptance, other, false, me, true, false, false},
      {status::transferring, other, false, me, false, true, false},
      {status::stored, other, false, me, false, true, false},
      {status::finished, other, false, me, false, false, true},
      // Sent from here.
      {status::waiting_acceptance, me, true, other, false, false, false},
      {status::stored, me, true, other, false, false, true},
      {status::paused, me, true, other, false, true, false},
      {status::canceled, me, true, other, false, false, true},
      // To my own other device, from here and from there.
      {status::waiting_acceptance, me, true, me, false, false, false},
      {status::waiting_acceptance, me, false, me, true, false, false},
  };
  // Raised before use, so the first row is 7001 and a failure naming row 7004 means the fourth.
  std::uint32_t id = 7000;
  for (const Row& row : rows) {
    ++id;
    hub->on_transaction(
        peer(id, row.state, row.sender, row.from_here ? here : "elsewhere", row.recipient));
    const vorn::TransactionModel& model = *hub->find_transaction(id);
    EXPECT_EQ(row.acceptable, model.acceptable()) << "row " << id;
    EXPECT_EQ(row.running, model.running()) << "row " << id;
    EXPECT_EQ(row.final, model.is_final()) << "row " << id;
    EXPECT_EQ(row.state == status::paused, model.paused()) << "row " << id;
    std::uint32_t expected_peer = row.sender == me ? row.recipient : row.sender;
    EXPECT_EQ(expected_peer, model.peer()->id()) << "row " << id;
  }
  EXPECT_EQ(2, hub->acceptable_count());
  EXPECT_EQ(3, hub->running_count());
  const vorn::TransactionModel& first = *hub->find_transaction(7001);
  EXPECT_EQ(QStringLiteral("a.txt\nb.txt"), first.file_list_text());
  EXPECT_EQ(1600000000, first.time().toSecsSinceEpoch());
  hub->on_transaction(peer(7100, 2, other, "elsewhere", me, 0));
  EXPECT_TRUE(hub->find_transaction(7100)->time().isValid()) << "no time: the time it was seen";
}

TEST_F(HubModels, AnActionTheEngineRefusesShowsTheRecordAgain) {
  // The engine holds no transaction 7501: it refuses every action on it.
  hub->on_transaction(peer(7501, status::waiting_acceptance, 99, "elsewhere", me));
  std::vector<int> shown;
  // The status is read inside the signal, so the list holds what a listener would see at that
  // moment, including a guess that is soon taken back.
  QObject::connect(hub.get(), &vorn::State::transaction_status_changed,
                   [&](std::uint32_t id) { shown.push_back(status_of(id)); });
  hub->accept_transaction(7501);
  hub->reject_transaction(7501);
  hub->cancel_transaction(7501);
  // Each action gives two entries: the expected status shown at once, then the waiting record
  // again after the refusal. Three actions make six.
  EXPECT_EQ(
      (std::vector<int>{status::accepted, status::waiting_acceptance, status::rejected,
                        status::waiting_acceptance, status::canceled, status::waiting_acceptance}),
      shown);
  EXPECT_EQ(1, hub->acceptable_count());
}

// Listeners run inside the hub's own calls, so an exception from one of them would otherwise
// travel through Qt or out of poll to the caller. The hub has to stop it there.
TEST_F(HubModels, NothingThrowsOutOfPollASlotOrAnEvent) {
  hub->on_transaction(peer(7601, status::waiting_acceptance, 99, "elsewhere", me));
  QObject::connect(hub.get(), &vorn::State::transaction_status_changed,
                   [](std::uint32_t) { throw std::runtime_error("a listener failed"); });
  QObject::connect(hub.get(), &vorn::State::account_level_changed,
                   [] { throw std::runtime_error("a listener failed"); });
  EXPECT_NO_THROW(hub->accept_transaction(7601));
  EXPECT_NO_THROW(hub->cancel_transaction(7601));
  EXPECT_NO_THROW(set_account("h", "t", 9));
  EXPECT_NO_THROW(hub->poll());
  EXPECT_NO_THROW(hub->open_download_directory());
  // The new level is kept even though the listener to its change threw.
  EXPECT_EQ(9, hub->account().account_level.get());
}

TEST_F(HubModels, WebPagesCarryTheOwnersSuffixAndAddressOnlyOnceSignedIn) {
  const api::OwnerQueryKeys keys = api::owner_query_keys();
  // The space in the page name checks that the name is treated as a path and comes back readable
  // from toString.
  QUrl page = hub->web_page_url(QStringLiteral("account settings"));
  EXPECT_EQ(QStringLiteral("http://127.0.0.1:8470/account settings"),
            page.adjusted(QUrl::RemoveQuery).toString());
  const QUrlQuery query(page.query(QUrl::FullyEncoded));
  // Exactly two items, the suffix and the owner's address, so nothing else about the session gets
  // into the page's address.
  EXPECT_EQ(2, query.queryItems().size()) << page.toString().toStdString();
  EXPECT_EQ(hub->link_suffix(),
            query.queryItemValue(QString::fromStdString(keys.suffix), QUrl::FullyDecoded));
  EXPECT_EQ(QString::fromLatin1(alice),
            query.queryItemValue(QString::fromStdString(keys.owner), QUrl::FullyDecoded));
  // Nobody signed in (the login window's pages): the page alone, no session value.
  make_hub();
  // The new hub has not been loaded, so nobody is signed in. An empty page name gives the root
  // page.
  EXPECT_EQ(QStringLiteral("http://127.0.0.1:8470/"), hub->web_page_url(QString()).toString());
  EXPECT_TRUE(hub->web_page_url(QStringLiteral("help")).query().isEmpty());
}

TEST_F(HubModels, CountersAnnounceOnlyChanges) {
  std::vector<std::string> heard;
  QObject::connect(hub.get(), &vorn::State::acceptable_count_changed,
                   [&](int n) { heard.push_back("acceptable " + std::to_string(n)); });
  QObject::connect(hub.get(), &vorn::State::running_count_changed,
                   [&](int n) { heard.push_back("running " + std::to_string(n)); });
  // A recount that finds the same numbers stays silent; the signals follow changes, not calls.
  hub->update_transaction_counts();
  EXPECT_TRUE(heard.empty());
  hub->on_transaction(peer(8001, status::transferring, 99, "elsewhere", me));
  EXPECT_EQ(std::vector<std::string>{"running 1"}, heard);
  {
    // Many reports in one batch announce once, at its end.
    vorn::State::Batch batch(*hub);
    // Ids 8002 to 8009 are eight offers. While the batch lives the list keeps its one entry; when
    // the batch is destroyed at the closing brace, a single "acceptable 8" follows.
    for (std::uint32_t id = 8002; id < 8010; ++id)
      hub->on_transaction(peer(id, status::waiting_acceptance, 99, "elsewhere", me));
    EXPECT_EQ(1u, heard.size());
  }
  EXPECT_EQ((std::vector<std::string>{"running 1", "acceptable 8"}), heard);
  hub->update_transaction_counts();
  EXPECT_EQ(2u, heard.size());
}

// The users differ in what makes them findable: Ann and Ben are contacts, 9003 is marked by
// status_a, and 9004 is neither, so the stranger is left out although the name matches.
TEST_F(HubModels, SearchingTheKnownUsers) {
  engine::User ann, ben, gone, stranger;
  ann.id = 9001, ann.name = "Ann Àlvarez", ann.detail = "annie", ann.contact = true;
  ben.id = 9002, ben.name = "Ben", ben.detail = "benji", ben.contact = true;
  gone.id = 9003, gone.name = "Ann Gone", gone.status_a = true;
  stranger.id = 9004, stranger.name = "Ann Stranger";
  for (const engine::User& u : {ann, ben, gone, stranger}) hub->on_user(u);
  // These two transfers give Ben a later last activity than Ann, 1800000000 against 1700000000,
  // which decides the order of the full list below.
  hub->on_transaction(peer(9101, 7, 9002, "elsewhere", me, 1800000000));
  hub->on_transaction(peer(9102, 7, 9001, "elsewhere", me, 1700000000));
  hub->user(9002).add_address(QStringLiteral("ben@example.com"));

  struct Row {
    const char* text;
    std::vector<std::uint32_t> ids;
  };
  const Row rows[] = {
      {"ann", {9001, 9003}},        // by name, listed or deleted users only
      {"ÀLV", {9001}},              // letter case of any script
      {"benj", {9002}},             // by handle
      {"ben@example.com", {9002}},  // a whole address
      {"ben@example", {}},          // part of an address is not enough
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.ids, hub->local_search(QString::fromUtf8(row.text))) << row.text;
  // An empty text lists everyone who can be found. Only a minimum size is checked, and only the
  // first two places, which the transfers above fix.
  std::vector<std::uint32_t> everyone = hub->local_search(QString());
  ASSERT_GE(everyone.size(), 3u);
  EXPECT_EQ(9002u, everyone[0]) << "the latest seen first";
  EXPECT_EQ(9001u, everyone[1]);
}

TEST_F(HubModels, LinkAddresses) {
  struct Row {
    const char* host;
    const char* pattern;
    boost::optional<std::string> address;
    boost::optional<std::string> key;
    const char* url;
  };
  const Row rows[] = {
      {"links.example", "https://%s/s/%s", std::string("k1"), std::string("k1"),
       "https://links.example/s/k1"},
      // The service's own whole address wins.
      {"links.example", "https://%s/s/%s", std::string("http://127.0.0.1:9/l/k2"),
       std::string("k2"), "http://127.0.0.1:9/l/k2"},
      // Not shareable yet, or no key: no address.
      {"links.example", "https://%s/s/%s", boost::none, std::string("k3"), ""},
      {"links.example", "https://%s/s/%s", std::string("k4"), boost::none, ""},
      // No host, or a host that is no host name: the built-in one.
      {"", "https://%s/s/%s", std::string("k5"), std::string("k5"), "https://127.0.0.1:8470/s/k5"},
      {"ada@example.com", "https://%s/s/%s", std::string("k6"), std::string("k6"),
       "https://127.0.0.1:8470/s/k6"},
      // A template with one, three or other conversions: the built-in one.
      {"links.example", "https://%s/", std::string("k7"), std::string("k7"),
       "http://links.example/l/k7"},
      {"links.example", "https://%s/%s/%s", std::string("k8"), std::string("k8"),
       "http://links.example/l/k8"},
      {"links.example", "https://%s/%d/%s", std::string("k9"), std::string("k9"),
       "http://links.example/l/k9"},
      {"links.example", "https://%s/%n%s%s", std::string("ka"), std::string("ka"),
       "http://links.example/l/ka"},
      // The key is one path part, whatever it holds.
      {"links.example", "https://%s/s/%s", std::string("a/../b?c#d"), std::string("a/../b?c#d"),
       "https://links.example/s/a%2F..%2Fb%3Fc%23d"},
  };
  // Each row gets an id of its own, so no row sees the model of an earlier one. The account values
  // are set before the link arrives.
  std::uint32_t id = 10000;
  for (const Row& row : rows) {
    set_account(row.host, row.pattern, 0);
    hub->on_link(link(++id, status::finished, "elsewhere", row.address, row.key));
    EXPECT_EQ(QString::fromLatin1(row.url), hub->find_link(id)->url().toString()) << row.url;
  }
}

TEST_F(HubModels, ALinkMadeHereGoesToTheClipboardOnceWhenReady) {
  set_account("links.example", "https://%s/s/%s", 0);
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  std::vector<std::string> heard;
  QObject::connect(hub.get(), &vorn::State::link_added,
                   [&](std::uint32_t id) { heard.push_back("added " + std::to_string(id)); });
  // The record has its address and key while still transferring, which shows that the clipboard
  // waits for the finished status and not for an address.
  hub->on_link(link(11001, status::transferring, here, std::string("k"), std::string("k")));
  vorn::LinkModel& model = *hub->find_link(11001);
  QObject::connect(&model, &vorn::LinkModel::ready_here,
                   [&](std::uint32_t) { heard.push_back("ready"); });
  QObject::connect(&model, &vorn::LinkModel::status_changed, [&] { heard.push_back("status"); });
  EXPECT_EQ(QStringLiteral("before"), QGuiApplication::clipboard()->text())
      << "not before it is ready";
  EXPECT_EQ(1, hub->unfinished_link_count());
  hub->on_link(link(11001, status::finished, here, std::string("k"), std::string("k")));
  EXPECT_EQ(QStringLiteral("https://links.example/s/k"), QGuiApplication::clipboard()->text());
  EXPECT_EQ(0, hub->unfinished_link_count());
  // A text of the user's own, which a second finish must not overwrite.
  QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
  hub->on_link(link(11001, status::transferring, here, std::string("k"), std::string("k")));
  hub->on_link(link(11001, status::finished, here, std::string("k"), std::string("k")));
  EXPECT_EQ(QStringLiteral("mine"), QGuiApplication::clipboard()->text()) << "once only";
  // The first finish gives "status" and "ready", the step back to transferring gives "status", and
  // the second finish gives both again. So ready_here repeats, while the clipboard is written
  // once.
  EXPECT_EQ(
      (std::vector<std::string>{"added 11001", "status", "ready", "status", "status", "ready"}),
      heard);

  // Made elsewhere: no clipboard, no ready here.
  hub->on_link(link(11002, status::transferring, "elsewhere", std::string("x"), std::string("x")));
  hub->on_link(link(11002, status::finished, "elsewhere", std::string("x"), std::string("x")));
  EXPECT_EQ(QStringLiteral("mine"), QGuiApplication::clipboard()->text());
  // Over already when first heard of: no model.
  for (std::int32_t gone : {status::failed, status::canceled, status::deleted})
    hub->on_link(link(11010 + gone, gone, here, std::string("y"), std::string("y")));
  // The ids are 11010 plus the status value, so these two belong to the values 8 and 11. Contrast
  // this with a link first heard of as finished, which does get a model.
  EXPECT_EQ(nullptr, hub->find_link(11018));
  EXPECT_EQ(nullptr, hub->find_link(11021));
}

// A deletion made here is first a guess. The model shows it at once, but the deleted signal waits
// for the engine's report, so that a refusal can still be undone.
TEST_F(HubModels, ALinkDeletedHereIsAnnouncedWhenTheEngineSaysSo) {
  hub->on_link(link(12001, status::finished, here, std::string("k"), std::string("k")));
  vorn::LinkModel& model = *hub->find_link(12001);
  std::vector<std::string> heard;
  QObject::connect(&model, &vorn::LinkModel::status_changed, [&] { heard.push_back("status"); });
  QObject::connect(&model, &vorn::LinkModel::deleted, [&] { heard.push_back("deleted"); });
  // The engine holds no link 12001: it refuses, and the record from before
  // shows again.
  hub->delete_link(12001);
  // One "status" for the guess and one for the old record coming back; "deleted" is not among them
  // because nothing was confirmed.
  EXPECT_EQ((std::vector<std::string>{"status", "status"}), heard);
  EXPECT_FALSE(model.is_deleted()) << "the refusal is not shown as a deletion";
  EXPECT_EQ(status::finished, model.status());

  // A guess, then the engine's reports.
  heard.clear();
  // apply changes the model and returns what changed; announce then sends the signals for it. The
  // guess origin tells the model that the engine has not confirmed this deletion yet.
  model.announce(model.apply(hub->link_record_with_status(12001, status::deleted),
                             vorn::LinkModel::Origin::guess));
  EXPECT_TRUE(model.is_deleted());
  hub->on_link(link(12001, status::finished, here, std::string("k"), std::string("k")));
  EXPECT_TRUE(model.is_deleted()) << "the deletion stays shown until the engine answers";
  hub->on_link(link(12001, status::deleted, here, std::string("k"), std::string("k")));
  // The "status" comes from the guess. The late finished report adds nothing, and the confirmation
  // adds only "deleted", since the status shown was already that one.
  EXPECT_EQ((std::vector<std::string>{"status", "deleted"}), heard);
  hub->on_link(link(12001, status::finished, here, std::string("k"), std::string("k")));
  EXPECT_EQ(2u, heard.size()) << "a deleted link announces nothing more";

  // Deleted elsewhere: announced at once.
  hub->on_link(link(12002, status::finished, "elsewhere", std::string("k"), std::string("k")));
  vorn::LinkModel& other = *hub->find_link(12002);
  int deletions = 0;
  QObject::connect(&other, &vorn::LinkModel::deleted, [&] { ++deletions; });
  hub->on_link(link(12002, status::deleted, "elsewhere", std::string("k"), std::string("k")));
  EXPECT_EQ(1, deletions);
  // A deleted link counts both as failed and as done, so neither of these alone tells a listener
  // that the upload succeeded.
  EXPECT_TRUE(other.has_failed());
  EXPECT_TRUE(other.is_done());
}

TEST_F(HubModels, AccountValuesAndEvents) {
  // Before the load the values are only stored.
  make_hub();
  int level_changes = 0;
  QObject::connect(hub.get(), &vorn::State::account_level_changed, [&] { ++level_changes; });
  set_account("h", "t", 4);
  EXPECT_EQ(4, hub->account().account_level.get());
  // The level is stored but not announced: the signal starts only after load, so listeners do not
  // take the first values for a change.
  EXPECT_EQ(0, level_changes);
  hub->load();

  std::vector<std::int32_t> levels;
  // This connects to the value itself, which fires on each assignment. The hub's
  // account_level_changed, counted above, fires only when the level differs: 2, 3, 3, 1 gives four
  // calls here but three there.
  hub->account().account_level.changed.connect([&](std::int32_t v) { levels.push_back(v); });
  set_account("h", "t", 2);
  set_account("h", "t", 3);
  set_account("h", "t", 3);
  set_account("h", "t", 1);
  EXPECT_EQ((std::vector<std::int32_t>{2, 3, 3, 1}), levels) << "every assignment fires";
  EXPECT_EQ(3, level_changes) << "after load, each new level";
  EXPECT_EQ(1, hub->account().account_bytes_a.get());
  EXPECT_EQ(2, hub->account().account_bytes_b.get());

  // Posted events arrive in order.
  const api::AccountSnapshot a{"first", "", 0, 0, 5};
  const api::AccountSnapshot b{"second", "", 0, 0, 6};
  // postEvent takes ownership of the event, so it is made with a plain new and must not be freed
  // here, unlike the one in set_account.
  QCoreApplication::postEvent(hub.get(), new vorn::AccountEvent(a));
  QCoreApplication::postEvent(hub.get(), new vorn::AccountEvent(b));
  // Delivers the hub's queued events now, without an event loop. The second was posted last, so
  // its values are the ones that remain.
  QCoreApplication::sendPostedEvents(hub.get());
  EXPECT_EQ("second", hub->account().link_host.get());
  EXPECT_EQ(6, hub->account().account_level.get());

  // Another type does nothing; a notification names its user.
  QEvent other(static_cast<QEvent::Type>(QEvent::User + 7));
  // A QEvent starts out accepted, so the mark is cleared first; it would be set again only if the
  // hub took this unknown type for its own.
  other.ignore();
  QCoreApplication::sendEvent(hub.get(), &other);
  EXPECT_FALSE(other.isAccepted());
  // An event on the stack is fine for sendEvent, which is done with it on return; a posted one has
  // to live on the heap.
  vorn::UserNotificationEvent notice(me, "text");
  QCoreApplication::sendEvent(hub.get(), &notice);
  EXPECT_TRUE(notice.isAccepted());
}

}  // namespace
