// The link and cloud-reception machines in a signed-in client state,
// against the local service, the local object store and the
// resumable-upload storage.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "engine/machine/peer/peer_send_machine.hh"
#include "engine/machine/store/cloud_receive_machine.hh"
#include "engine/machine/store/link_send_machine.hh"
#include "engine/reports/notification_queue.hh"
#include "engine/state/state.hh"
#include "engine/transactions/transaction.hh"
#include "local_service.hh"
#include "sched/core/wait.hh"
#include "server/records/link_transaction.hh"
#include "server/records/peer_transaction.hh"
#include "server/wire_names.hh"
#include "state_fixture.hh"
#include "store_fixture.hh"
#include "vimo/archive/archive.hh"

namespace {

namespace bfs = boost::filesystem;
using objectstore::testing::FaultProxy;
using objectstore::testing::local_credentials;
using objectstore::testing::LocalClient;
using objectstore::testing::StoreServer;
using store_test::pattern;
using store_test::read_file;
using store_test::TempFolder;
using store_test::UploadStorage;
using store_test::write_file;

// Adds a full local service, an object store and folders to the base fixture. The member `service`
// here hides the base's refusing service, which keeps running beside it, and `sign_up` hides the
// base's helper of that name. The folders belong to the fixture and not to a State, so files
// outlive a State and a second one in the same test finds them.
class StoreMachines : public engine_test::StateFixture {
 protected:
  // A skip returns before anything is built, but googletest still calls TearDown, which therefore
  // has to cope with null pointers.
  void SetUp() override {
    if (!StoreServer::available()) GTEST_SKIP() << "s3rver is not installed (npm ci in testing/)";
    StateFixture::SetUp();
    service = std::make_unique<server::testing::LocalService>();
    service->start();
    // Must follow the base's SetUp, which writes the refusing service's port into the same
    // variable. A State built later would otherwise be refused with 429 on every request.
    vimo::os::setenv("TOLVANE_API_PORT", std::to_string(service->api_port()), true);
    store = std::make_unique<StoreServer>();
  }
  // Takes things down in the reverse of their dependence: the proxy forwards to the store, so it
  // goes first, and the base removes the home directory last.
  void TearDown() override {
    proxy.reset();
    store.reset();
    service.reset();
    StateFixture::TearDown();
  }
  /// The object store behind a fault proxy with `plan`, as the service's
  /// storage for grants of bucket access.
  void use_store(const std::string& plan = "") {
    // The service is told the proxy's port and not the store's, so the machines' requests meet the
    // faults of `plan`. Calling this again replaces the proxy and needs the new port to be posted,
    // which the next call does.
    proxy = std::make_unique<FaultProxy>(store->port(), plan);
    service->control_post("/storage",
                          {{"kind", "bucket"},
                           {"store", "http://127.0.0.1:" + std::to_string(proxy->port()) + "/" +
                                         StoreServer::bucket}});
  }
  // The service keeps just the address, so `storage` must live as long as a machine may use it.
  // The tests declare it before with_state for that reason.
  void use_upload_storage(UploadStorage& storage) {
    service->control_post("/storage", {{"kind", "address"}, {"upload", storage.url("")}});
  }
  // Uses the base's shortcut, which fills in the session records by hand, and adds the download
  // folder that the base leaves unset.
  void sign_up(engine::State& state, const std::string& login) {
    StateFixture::sign_up(state, login);
    state.download_directory = (downloads_.path).string();
  }
  /// Opens the account `login` and signs `state` in to it for real: keys,
  /// device, settings (suspends).
  void sign_in(engine::State& state, const std::string& login) {
    // A separate client opens the account, so `state` itself goes through nothing but its own
    // sign-in.
    server::Client other("http", "127.0.0.1", static_cast<std::uint16_t>(service->api_port()));
    other.create_account(login, "Ada", "correct horse", boost::none);
    state.sign_in(login, "correct horse", sched::duration_seconds(30), std::string("a"),
                  boost::none, boost::none, boost::none, boost::none);
    state.download_directory = downloads_.path.string();
  }
  /// Waits until `done` holds, at most `seconds` (suspends); whether it did.
  static bool wait_until(const std::function<bool()>& done, int seconds = 30) {
    // Fifty turns of 20 ms make one second, so the default of 30 gives 1500 turns; time spent in
    // `done` comes on top. The sleep suspends the coroutine, which lets the machines run
    // meanwhile.
    for (int i = 0; i < seconds * 50; ++i) {
      if (done()) return true;
      sched::sleep(std::chrono::milliseconds(20));
    }
    // One more look after the last sleep, so that a condition met during it still counts.
    return done();
  }
  /// The object `name` stored under `prefix`.
  std::string stored(const std::string& prefix, const std::string& name) {
    // Goes straight to the store's own port, past the proxy, so reading the result back neither
    // meets nor uses up a fault of the plan.
    LocalClient direct(store->port(), local_credentials(prefix));
    return direct.get_object(name).string();
  }

  std::unique_ptr<server::testing::LocalService> service;
  std::unique_ptr<StoreServer> store;
  std::unique_ptr<FaultProxy> proxy;
  TempFolder downloads_;
  TempFolder files_;
};

// The recipient's transaction of a record from the service, with its machine.
engine::Transaction* adopt(engine::State& state, std::shared_ptr<server::PeerTransaction> record) {
  const std::uint32_t id = engine::State::next_transaction_id();
  auto t = std::make_unique<engine::Transaction>(state, id, record, state.identity, false, false);
  // Taken before the move, since `t` is null afterwards. The map owns the transaction, so the
  // returned pointer holds only until the State drops it, for instance in clear_transactions.
  engine::Transaction* raw = t.get();
  state.transactions.emplace(id, std::move(t));
  return raw;
}

// The events of `slot` among `events`.
std::vector<engine::Event> of_slot(const std::vector<engine::Event>& events, std::int32_t slot) {
  // Keeps the order of arrival, so the first element is the earliest event of the slot; the retry
  // checks further down count on that.
  std::vector<engine::Event> found;
  for (const auto& e : events)
    if (e.slot == slot) found.push_back(e);
  return found;
}

engine::Transaction& link_of(engine::State& state, std::uint32_t id) {
  // An id the State does not know throws std::out_of_range here, which fails the test instead of
  // giving a null pointer.
  return *state.transactions.at(id);
}

// Follows a link of several paths from create_link to the stored archive, and compares the local
// transaction, the service's record, the stored object and the events with one another.
TEST_F(StoreMachines, ALinkOfSeveralFilesIsUploadedAndRecorded) {
  write_file(files_.path / "a.txt", "abc");
  write_file(files_.path / "b.txt", "12345");
  // A folder without files still counts as one of the three paths and is recorded with size 0.
  bfs::create_directories(files_.path / "empty");
  std::vector<engine::Event> events;  // outlives the State, which may still deliver
  with_state([&](engine::State& state) {
    use_store();
    sign_up(state, "ada@example.com");
    // Installed before create_link, so that the events posted while the link is being made are
    // caught as well.
    state.queue->set_handler([&](const engine::Event& e) { events.push_back(e); });
    const std::uint32_t id =
        state.create_link({(files_.path / "a.txt").string(), (files_.path / "b.txt").string(),
                           (files_.path / "empty").string()},
                          "three things", false);
    engine::Transaction& t = link_of(state, id);
    t.transfer_machine->join();
    // Two numberings meet here: 7 is the local transaction's status after success, while 4 is the
    // status in the service's record. They must not be compared with each other.
    EXPECT_EQ(t.status, 7) << t.reason;
    ASSERT_FALSE(t.record->id.empty());
    EXPECT_EQ(t.record->status, 4);
    // Asks the service again instead of trusting `t.record`, which is the State's own copy and
    // could be right while the service was never told.
    auto fetched = state.client.fetch_link_transaction(t.record->id, false);
    auto* link = dynamic_cast<server::LinkTransaction*>(fetched.get());
    ASSERT_TRUE(link);
    EXPECT_EQ(link->status, 4);
    EXPECT_EQ(link->files, (std::vector<server::LinkTransaction::File>{
                               {"a.txt", 3}, {"b.txt", 5}, {"empty", 0}}));
    // Several paths are packed into one archive named after their number. A single file keeps its
    // own name, as movie.mp4 does in a later test.
    EXPECT_EQ(link->text_a, "3 files.zip");
    EXPECT_EQ(link->text_d, "three things");
    // The package holds the three paths.
    const std::string zip = stored("links/" + t.record->id, "3 files.zip");
    write_file(files_.path / "back" / "3 files.zip", zip);
    vimo::archive::extract(files_.path / "back" / "3 files.zip", files_.path / "back" / "out");
    EXPECT_EQ(read_file(files_.path / "back" / "out" / "a.txt"), "abc");
    EXPECT_EQ(read_file(files_.path / "back" / "out" / "b.txt"), "12345");
    // A finished upload must leave no session behind to resume from.
    EXPECT_FALSE(t.upload_session);
    // The queue's consumer hands the events on (its sinks may suspend).
    EXPECT_TRUE(wait_until(
        [&] { return !of_slot(events, engine::event_slot::transfer_end_details).empty(); }));
    std::vector<std::int32_t> slots;
    for (const auto& e : events)
      if (e.slot == engine::event_slot::link_transfer_summary ||
          e.slot == engine::event_slot::transfer_end ||
          e.slot == engine::event_slot::transfer_end_details)
        slots.push_back(e.slot);
    // Other slots were filtered out, so this checks that these three events came once each and in
    // this order.
    EXPECT_EQ(slots, (std::vector<std::int32_t>{7, 11, 12}));
    // Every extension of the link's files, once.
    for (const auto& e : of_slot(events, engine::event_slot::link_transfer_summary)) {
      // a.txt and b.txt share one extension and the folder has none, which leaves a single entry.
      // The check on `slots` above ensures that there is a summary event for this loop to look at.
      EXPECT_EQ(e.items, (std::vector<std::string>{"txt"}));
    }
    auto grants = service->control_get("/storage/grants");
    EXPECT_EQ(grants.size(), 2u);  // one when the link was made, one when it was registered
  });
}

// The account may hold 10 and the file has 100 bytes, so the service refuses the link before any
// storage is used.
TEST_F(StoreMachines, AQuotaRefusalEndsTheLinkWithItsState) {
  write_file(files_.path / "big.bin", pattern(100));
  std::vector<engine::Event> events;  // outlives the State, which may still deliver
  with_state([&](engine::State& state) {
    use_store();
    sign_up(state, "ada@example.com");
    // Posted after the sign-up, because the quota is set on an account that has to exist, and
    // before create_link, which has to run into it.
    service->control_post("/accounts", {{"login", "ada@example.com"}, {"quota", 10}});
    const std::uint32_t id = state.create_link({(files_.path / "big.bin").string()}, "", false);
    state.queue->set_handler([&](const engine::Event& e) { events.push_back(e); });
    engine::Transaction& t = link_of(state, id);
    t.transfer_machine->join();
    EXPECT_TRUE(wait_until(
        [&] { return !of_slot(events, engine::event_slot::link_upload_sizes).empty(); }));
    // A quota refusal has a final status of its own, apart from the 8 with which other failures in
    // these tests end.
    EXPECT_EQ(t.status, 13);
    EXPECT_NE(t.reason.find("quota"), std::string::npos) << t.reason;
    // No grant was given out, so the refusal came before the machine could have uploaded anything.
    EXPECT_EQ(service->control_get("/storage/grants").size(), 0u);
  });
}

TEST_F(StoreMachines, ExpiredCredentialsAreRefreshedFromTheService) {
  const std::string bytes = pattern(7 * 1024 * 1024, 2);
  write_file(files_.path / "movie.mp4", bytes);
  with_state([&](engine::State& state) {
    // The store takes only the third grant's token: the upload's first
    // request fails with ExpiredToken and the machine asks for a new grant.
    use_store("token=t3");
    sign_up(state, "ada@example.com");
    const std::uint32_t id = state.create_link({(files_.path / "movie.mp4").string()}, "", false);
    engine::Transaction& t = link_of(state, id);
    t.transfer_machine->join();
    EXPECT_EQ(t.status, 7) << t.reason;
    EXPECT_EQ(stored("links/" + t.record->id, "movie.mp4"), bytes);
    // Making and registering the link takes two grants, as in the test of several files, and the
    // refresh adds one: 2 + 1 = 3. A higher count would mean that the machine refreshed more often
    // than it had to.
    EXPECT_EQ(service->control_get("/storage/grants").size(), 3u);
  });
}

TEST_F(StoreMachines, ASingleAddressLinkUploadResumesAfterACut) {
  // The plan lets two requests through and cuts the third, so the interruption falls into an
  // upload already under way.
  UploadStorage storage("pass,pass,cut");
  const std::string bytes = pattern(14000000, 3);
  write_file(files_.path / "report.pdf", bytes);
  with_state([&](engine::State& state) {
    use_upload_storage(storage);
    sign_up(state, "ada@example.com");
    const std::uint32_t id = state.create_link({(files_.path / "report.pdf").string()}, "", false);
    engine::Transaction& t = link_of(state, id);
    t.transfer_machine->join();
    EXPECT_EQ(t.status, 7) << t.reason;
    int queries = 0;
    for (const auto& line : storage.log()) queries += line.find("bytes */*") != std::string::npos;
    EXPECT_EQ(queries, 2);
    // Comparing the whole content shows that the parts sent before and after the cut join without
    // a gap or a repeated stretch.
    EXPECT_EQ(read_file(storage.folder.path / t.record->id / "report.pdf"), bytes);
  });
}

// What the sending device does for a transfer through the storage only: it
// registers the transfer, stores the object and reports it stored.
std::string send_through_storage(server::testing::LocalService& service, UploadStorage& storage,
                                 const std::string& recipient, const std::string& name,
                                 const std::string& bytes) {
  // A client of its own stands for the sender, so the recipient's State under test has no part in
  // the sending. The account name is fixed, which allows one call for each service.
  server::Client bob("http", "127.0.0.1", static_cast<std::uint16_t>(service.api_port()));
  bob.create_account("bob@example.com", "Bob", "another horse", boost::none);
  const vimo::UUID device = vimo::UUID::random();
  server::Session session = bob.login("bob@example.com", "another horse", device, std::string("a"),
                                      boost::none, std::string("c"), boost::none, boost::none);
  // The id has to come first: the saved record, the folder in the storage and the status report
  // are all tied to it.
  const std::string id = bob.create_peer_transaction(recipient, {name}, 1, "");
  bob.save_peer_transaction(recipient, {name}, 1, static_cast<std::int64_t>(bytes.size()), false,
                            device, "", id, boost::none);
  // Writes directly into the storage's folder in place of an upload. That way none of the
  // storage's planned faults is spent on the sender and the whole plan is left for the reception.
  write_file(storage.folder.path / id / name, bytes);
  // 9 is the service's status for a transfer whose files lie in the storage; the test of an
  // address without an account finds the same number after a real send.
  bob.update_transaction(id, static_cast<server::TransactionStatus>(9), device, "", boost::none);
  return id;
}

TEST_F(StoreMachines, ACloudReceptionDownloadsAndResumesAfterACutAndARestart) {
  // The first download is cut half way, the second stalls half way.
  UploadStorage storage("half,stall");
  const std::string bytes = pattern(4000000, 4);
  with_state([&](engine::State& state) {
    use_upload_storage(storage);
    sign_up(state, "ada@example.com");
    const std::string id =
        send_through_storage(*service, storage, state.session_user().id, "photo.jpg", bytes);
    auto record =
        std::make_shared<server::PeerTransaction>(state.client.fetch_peer_transaction(id));
    ASSERT_TRUE(record->has_extra);
    // Brings in the sender's user record before the transaction that refers to it is adopted.
    state.find_or_fetch(record->sender_id, true);
    engine::Transaction* t = adopt(state, record);
    // Confirms which machine the transaction was given; with another one the rest of the test
    // would not exercise the download from the storage.
    EXPECT_EQ(t->transfer_machine->origin, "cloud-receive");
    t->accept();
    // Wait until the second attempt stalls with half of the bytes on disk.
    const bfs::path file = downloads_.path / "photo.jpg";
    // The size alone would not do, since the first attempt is cut half way too and can already
    // have left 2000000 of the 4000000 bytes. The second log entry shows that the next attempt has
    // begun.
    ASSERT_TRUE(wait_until([&] {
      return storage.log().size() >= 2 && bfs::exists(file) &&
             bfs::file_size(file) >= bytes.size() / 2;
    })) << "the second attempt did not bring half of the bytes";
    // The client stops and starts again.
    state.clear_transactions();
    // The old transaction is gone after the clear and `t` points to nothing usable. It must be
    // looked up again, and under the map's first entry, because the test does not know the id it
    // comes back with.
    state.restore_transactions();
    ASSERT_EQ(state.transactions.size(), 1u);
    t = state.transactions.begin()->second.get();
    t->transfer_machine->join();
    EXPECT_EQ(t->status, 7) << t->reason;
    auto log = storage.log();
    ASSERT_GE(log.size(), 3u);
    // The last request asks for the bytes from 2000000 on, half of 4000000, and gets 206 Partial
    // Content. A download started afresh would carry no such offset.
    EXPECT_NE(log.back().find("bytes=2000000- 206"), std::string::npos) << log.back();
  });
  EXPECT_EQ(read_file(downloads_.path / "photo.jpg"), bytes);
}

// The stored name climbs two folders with backslashes. On a POSIX system these are ordinary
// characters, so the sender's helper can still write the object as one file inside the transfer's
// folder; the recipient must refuse the name all the same.
TEST_F(StoreMachines, AHostileStoredNameIsRefusedWithoutWritingOutside) {
  UploadStorage storage;
  with_state([&](engine::State& state) {
    use_upload_storage(storage);
    sign_up(state, "ada@example.com");
    const std::string id = send_through_storage(*service, storage, state.session_user().id,
                                                "..\\..\\evil.txt", "evil");
    auto record =
        std::make_shared<server::PeerTransaction>(state.client.fetch_peer_transaction(id));
    state.find_or_fetch(record->sender_id, true);
    engine::Transaction& t = *adopt(state, record);
    t.accept();
    t.transfer_machine->join();
    EXPECT_EQ(t.status, 8);
    EXPECT_NE(t.reason.find("cannot be a file"), std::string::npos) << t.reason;
  });
  // Looked at after the State is gone, so that a file written late would be seen too. Not even a
  // partial or renamed file may remain.
  EXPECT_TRUE(bfs::is_empty(downloads_.path));
}

// Runs two States one after the other: the first sends to an address nobody owns yet, the second
// signs in as that address and receives. `server_id` is what links them, as local transaction ids
// belong to one State.
TEST_F(StoreMachines, ASendToAnAddressWithoutAnAccountIsStoredWholeAndFetchedOnceItHasOne) {
  write_file(files_.path / "Trip" / "notes.txt", "day one");
  write_file(files_.path / "Trip" / "photos" / "a.jpg", pattern(300000, 5));
  write_file(files_.path / "plan.pdf", pattern(70000, 6));
  std::vector<engine::Event> events;
  std::string server_id;
  with_state([&](engine::State& state) {
    use_store();
    sign_in(state, "ada@example.com");
    state.queue->set_handler([&](const engine::Event& e) { events.push_back(e); });
    engine::Transaction& t = state.send_files(
        "carol@example.com", {(files_.path / "Trip").string(), (files_.path / "plan.pdf").string()},
        "for you");
    t.transfer_machine->join();
    EXPECT_EQ(t.status, 7) << t.reason;
    server_id = t.record->id;
    const server::PeerTransaction stored = state.client.fetch_peer_transaction(server_id);
    EXPECT_EQ(stored.status, 9);
    EXPECT_TRUE(stored.has_extra);
    ASSERT_TRUE(stored.extra);
    // The archive is counted by the paths given, Trip and plan.pdf, and not by the three files in
    // them. The space of "2 files.zip" appears percent-encoded as %20.
    EXPECT_NE(stored.extra->find("2%20files.zip"), std::string::npos) << *stored.extra;
    // Everything of the send in its working folder went with it.
    auto stored_end = [&] {
      for (const auto& e : of_slot(events, engine::event_slot::transfer_server_result))
        if (e.number == 9) return true;
      return false;
    };
    // The join returns when the machine has ended, but events are handed on by the queue's
    // consumer and may come later, so both kinds are waited for before they are examined.
    EXPECT_TRUE(wait_until([&] {
      return stored_end() && !of_slot(events, engine::event_slot::transfer_end_details).empty();
    }));
    const auto created = of_slot(events, engine::event_slot::peer_transfer_summary);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].flags, (std::vector<bool>{true, false}));
    // The extensions are gathered from inside the folder as well: jpg and txt come from Trip, pdf
    // from the single file. The list is sorted and not in the order of sending.
    EXPECT_EQ(created[0].items, (std::vector<std::string>{"jpg", "pdf", "txt"}));
    const auto ends = of_slot(events, engine::event_slot::transfer_end_details);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].amounts.at(0), 2);  // the road of an upload into the storage
    EXPECT_EQ(ends[0].amounts.at(2), 0);  // success
    // The status events name the stored end.
    EXPECT_TRUE(stored_end());
  });
  // The address becomes an account, which signs in on a device of its own
  // and fetches the files.
  vimo::os::setenv("TOLVANE_FORCE_NEW_DEVICE_ID", "1", true);
  with_state([&](engine::State& state) {
    sign_in(state, "carol@example.com");
    // Nothing in this test adopts the transaction, so the sign-in alone must have brought it from
    // the service.
    engine::Transaction* t = state.find_transaction(server_id);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->transfer_machine->origin, "cloud-receive");
    // The test accepts only once the transaction has reached status 2, which the machine arrives
    // at some time after the sign-in.
    ASSERT_TRUE(wait_until([&] { return t->status == 2; })) << t->status;
    t->accept();
    t->transfer_machine->join();
    EXPECT_EQ(t->status, 7) << t->reason;
    // The service's record moves from 9, stored, to 4 when the recipient has the files, the same
    // number a finished link has.
    EXPECT_EQ(state.client.fetch_peer_transaction(server_id).status, 4);
    EXPECT_FALSE(bfs::exists(t->directory));
  });
  // The environment belongs to the whole process, so later tests would inherit the variable. A
  // failed ASSERT inside the lambda returns from the lambda alone, so this line is still reached.
  vimo::os::unsetenv("TOLVANE_FORCE_NEW_DEVICE_ID");
  // The files land as they would have come one by one.
  EXPECT_EQ(read_file(downloads_.path / "Trip" / "notes.txt"), "day one");
  EXPECT_EQ(read_file(downloads_.path / "Trip" / "photos" / "a.jpg"), pattern(300000, 5));
  EXPECT_EQ(read_file(downloads_.path / "plan.pdf"), pattern(70000, 6));
  std::size_t entries = 0;
  // The iterator does not descend into folders, so it counts Trip and plan.pdf and nothing else.
  // An archive or temporary file left beside them would make the count 3.
  for (bfs::directory_iterator it(downloads_.path), end; it != end; ++it) ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST_F(StoreMachines, AnUnacceptedSendGoesIntoTheStoredCopyAfterTheAccountsDelay) {
  write_file(files_.path / "song.ogg", pattern(600000, 7));
  std::vector<engine::Event> events;
  with_state([&](engine::State& state) {
    use_store();
    // Bob has a device, which never answers.
    server::Client bob("http", "127.0.0.1", static_cast<std::uint16_t>(service->api_port()));
    bob.create_account("bob@example.com", "Bob", "another horse", boost::none);
    // The login gives Bob a device, which sets this case apart from the send to an address without
    // an account.
    bob.login("bob@example.com", "another horse", vimo::UUID::random(), std::string("a"),
              boost::none, std::string("c"), boost::none, boost::none);
    server::Client ada("http", "127.0.0.1", static_cast<std::uint16_t>(service->api_port()));
    ada.create_account("ada@example.com", "Ada", "correct horse", boost::none);
    // The setting has to be in place before the sign-in, which fetches the account's settings. The
    // fixture's sign_in opens the account and signs in in one go and leaves no room for this, so
    // its steps are written out here.
    service->control_post("/accounts",
                          {{"login", "ada@example.com"},
                           {"settings", {{server::wire::text::setting_stored_copy_delay, "1"}}}});
    state.sign_in("ada@example.com", "correct horse", sched::duration_seconds(30), std::string("a"),
                  boost::none, boost::none, boost::none, boost::none);
    state.queue->set_handler([&](const engine::Event& e) { events.push_back(e); });
    engine::Transaction& t =
        state.send_files("bob@example.com", {(files_.path / "song.ogg").string()}, "");
    // Polls instead of joining: the recipient has not answered and the machine has not ended, so a
    // join could wait without end.
    ASSERT_TRUE(wait_until([&] { return t.status == 6; })) << t.status << " " << t.reason;
    EXPECT_EQ(state.client.fetch_peer_transaction(t.record->id).status, 10);
    EXPECT_TRUE(wait_until(
        [&] { return !of_slot(events, engine::event_slot::transfer_end_details).empty(); }));
    const auto ends = of_slot(events, engine::event_slot::transfer_end_details);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].amounts.at(0), 1);  // the stored copy's road
    EXPECT_EQ(ends[0].amounts.at(2), 0);
    EXPECT_GT(ends[0].amounts.at(1), 600000);  // encrypted bytes
    // The copy kept in the working folder goes with the transaction, moved
    // out of the transactions folder and removed there.
    EXPECT_TRUE(bfs::exists(t.directory / "copies" / "song.ogg"));
    t.cancel(true);
    t.transfer_machine->join();
    // This 9 is the local status of a cancelled transaction and has nothing to do with the
    // service's 9 for stored files.
    EXPECT_EQ(t.status, 9);
    EXPECT_FALSE(bfs::exists(t.directory));
    // The folder for removals stays while its content goes: being there shows that the move took
    // place, being empty shows that the deletion was completed.
    const bfs::path removing = state.config.removing_directory(state.session_user().id);
    EXPECT_TRUE(bfs::is_directory(removing));
    EXPECT_TRUE(bfs::is_empty(removing));
  });
}

TEST_F(StoreMachines, AFailedTransferReportsItsFailureAndItsRetries) {
  write_file(files_.path / "movie.mp4", pattern(1000, 8));
  // Both variables are set before the State is built, so that its failure report goes to the local
  // service's collector.
  vimo::os::setenv("TOLVANE_REPORT_HOST", "127.0.0.1", true);
  vimo::os::setenv("TOLVANE_REPORT_PORT", std::to_string(service->collector_port()), true);
  std::vector<engine::Event> events;
  with_state([&](engine::State& state) {
    // Twice an error of the store's, then a refusal.
    use_store("500,500,403:AccessDenied,403:AccessDenied,403:AccessDenied");
    sign_in(state, "ada@example.com");
    state.queue->set_handler([&](const engine::Event& e) { events.push_back(e); });
    const std::uint32_t id = state.create_link({(files_.path / "movie.mp4").string()}, "", false);
    engine::Transaction& t = link_of(state, id);
    t.transfer_machine->join();
    EXPECT_EQ(t.status, 8);
    // The store's own code must reach the reason the user's transaction carries; the report and
    // the status event are compared with this text below.
    EXPECT_NE(t.reason.find("AccessDenied"), std::string::npos) << t.reason;
    EXPECT_FALSE(bfs::exists(t.directory));
    nlohmann::json reports;
    // The report is sent apart from the machine's end, so it may arrive after the join. The last
    // answer stays in `reports` for the checks that follow.
    ASSERT_TRUE(wait_until([&] {
      reports = service->control_get("/collector/reports");
      return !reports.empty();
    }));
    // Three requests failed, but the transfer as a whole is reported once.
    ASSERT_EQ(reports.size(), 1u);
    const auto& document = reports[0]["document"];
    // `value` gives the empty default for a missing field, so an incomplete report fails the
    // comparison instead of throwing.
    EXPECT_EQ(document.value("transfer_reason", ""), t.reason);
    EXPECT_EQ(document.value("comment", ""), t.record->id);
    EXPECT_EQ(document.value("submitter", ""), "ada@example.com");
    // Each failed request is told: attempt, HTTP status, the store's code.
    const auto retries = of_slot(events, engine::event_slot::transfer_description);
    // The two 500 answers are tried again and the first 403 ends the attempts, which makes three
    // events although the plan lists five faults.
    ASSERT_EQ(retries.size(), 3u);
    const std::int64_t statuses[] = {500, 500, 403};
    for (std::size_t n = 0; n < retries.size(); ++n) {
      EXPECT_EQ(retries[n].texts.at(0), t.record->id);
      // Attempts are numbered from 1, so the event at index 0 carries 1.
      EXPECT_EQ(retries[n].number, static_cast<std::int32_t>(n + 1));
      EXPECT_EQ(retries[n].amounts.at(0), statuses[n]);
    }
    EXPECT_EQ(retries[2].texts.at(3), "AccessDenied");
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with the prefix.
    EXPECT_EQ(retries[0].texts.at(4).rfind("retrying: ", 0), 0u) << retries[0].texts.at(4);
    EXPECT_EQ(retries[2].texts.at(4).rfind("last: ", 0), 0u) << retries[2].texts.at(4);
    bool failed = false;
    // More than one event may sit in this slot, so it is enough that one of them has the service's
    // number 7 together with the transaction's reason.
    for (const auto& e : of_slot(events, engine::event_slot::transfer_server_result))
      failed = failed || (e.number == 7 && e.texts.at(1) == t.reason);
    EXPECT_TRUE(failed);
  });
  // Removed so that tests run later in this process do not report to a collector that is gone by
  // then.
  vimo::os::unsetenv("TOLVANE_REPORT_HOST");
  vimo::os::unsetenv("TOLVANE_REPORT_PORT");
}

}  // namespace
