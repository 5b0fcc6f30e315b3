// The facade's signal connections against the local service: the account
// values and the per-user events, which run on the engine thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>

#include "facade_fixture.hh"
#include "vimo/format.hh"

namespace {

using namespace facade_test;

/// What a connected function saw, read on the test's thread.
template <class T>
class Seen {
 public:
  void add(T value) {
    // The connected functions add on the engine thread while the test reads on its own, so both
    // sides hold the mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    values_.push_back(std::move(value));
  }
  // Returns a copy taken under the lock, so the caller can read it while more values arrive. Each
  // call makes a new vector: iterators to compare must come from one saved copy.
  std::vector<T> all() {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }

 private:
  std::mutex mutex_;
  std::vector<T> values_;
};

// One account snapshot copied out of the callback's argument. The connected function fills it by
// position, so the order of the fields must stay that of its brace list.
struct Values {
  std::string host;
  std::string link_template;
  std::int64_t quota = 0;
  std::int64_t used = 0;
  std::uint32_t level = 0;
};

class Signals : public FacadeService {
 protected:
  /// Waits (polling) until the last account values seen satisfy `done`.
  template <class F>
  bool last_values(Seen<Values>& seen, F done) {
    // Only the newest entry is judged, so half-updated snapshots on the way do no harm. The
    // emptiness test comes first because back() needs an element.
    return poll_until([&] {
      auto all = seen.all();
      return !all.empty() && done(all.back());
    });
  }
};

TEST_F(Signals, TheAccountValuesArriveAtSignInAndWhenTheyChange) {
  Seen<Values> seen;
  // Connected before sign_up, so that the calls made during the sign-in are recorded too.
  ASSERT_EQ(1, api::connect_callbacks(engine, [&](const api::AccountSnapshot& a) {
              seen.add({a.link_host, a.link_template, a.storage_bytes, a.used_bytes, a.level});
            }));
  sign_up();
  // One call per value each time all five are set: the session's resets
  // empty them, the sign-in's account fills them.
  ASSERT_EQ(0u, seen.all().size() % 5);
  // Zero is a multiple of five as well, so the check above would pass with no call at all; this
  // one also makes back() valid.
  ASSERT_FALSE(seen.all().empty());
  Values first = seen.all().back();
  EXPECT_EQ("127.0.0.1:" + std::to_string(service->api_port()), first.host);
  EXPECT_EQ("http://%s/l/%s", first.link_template);
  // 100 x 2^30 is 107374182400 bytes. The ll suffix matters, since the shift would overflow a
  // 32-bit int.
  EXPECT_EQ(100ll << 30, first.quota);
  EXPECT_EQ(0, first.used);
  EXPECT_EQ(0u, first.level);

  // A link takes storage: the service tells the client, which tells the interface.
  boost::filesystem::path file = home / "shared.bin";
  // The temporary stream closes at the end of this statement, so all 1234 bytes are in the file
  // before the link is made.
  std::ofstream(file.string()) << std::string(1234, 'x');
  std::uint32_t link = api::create_link(engine, {file.string()}, "", false);
  ASSERT_NE(0u, link);
  EXPECT_TRUE(last_values(seen, [](const Values& v) { return v.used == 1234; }));
  std::list<engine::LinkTransaction> links;
  // The list is emptied on each try, so its size counts one answer only. Label and note are tested
  // here because both are dereferenced below.
  ASSERT_TRUE(poll_until([&] {
    links.clear();
    api::link_transactions(engine, links);
    return links.size() == 1 && links.front().label && links.front().note;
  }));
  EXPECT_EQ(link, links.front().id);
  EXPECT_EQ(*links.front().note,
            vimo::format_string(first.link_template, first.host, *links.front().label))
      << "the template, the host and the link's key give the link's address";

  // The change is made at the service and not through the engine, so the new values can only come
  // from the service's side.
  in_coroutine([&] {
    service->control_post("/account_values", {{"login", alice}, {"level", 1}, {"quota", 5000}});
  });
  // Both values are asked of the same snapshot: a call that brings the new level with the old
  // quota does not end the wait.
  EXPECT_TRUE(last_values(seen, [](const Values& v) { return v.level == 1 && v.quota == 5000; }));
}

TEST_F(Signals, AUserEventReachesTheInterfaceWithTheUsersLocalId) {
  Seen<std::pair<std::uint32_t, std::string>> seen;
  ASSERT_EQ(1, api::connect_user_events(engine, [&](std::uint32_t id, const std::string& text) {
              seen.add({id, text});
            }));
  sign_up();
  in_coroutine([&] {
    auto client = bob_client();
    // Bob and Alice share a transfer, so Bob's changes reach Alice.
    client->create_peer_transaction(alice, {"a.txt"}, 1, "");
    // Comes after the transfer is created, since without it nothing would tie Bob's change to
    // Alice.
    client->update_profile("Bob Builder", "bob-builder");
  });
  ASSERT_TRUE(poll_until([&] { return !seen.all().empty(); }));
  engine::User record;
  // Read only after the event has arrived, so the record can show the new name; its id is the one
  // the event must carry.
  ASSERT_EQ(1, api::user_by_id(engine, bob, record));
  EXPECT_EQ(record.id, seen.all().front().first);
  EXPECT_EQ("profile changed", seen.all().front().second);
  EXPECT_EQ("Bob Builder", record.name) << "the user was fetched again";
}

TEST_F(Signals, TheDeviceListUserRecordsServiceTextsAndCodeOutcomesReachTheirFunctions) {
  Seen<int> lists;
  Seen<std::uint32_t> records;
  Seen<std::string> texts;
  Seen<std::pair<std::string, bool>> outcomes;
  ASSERT_EQ(1, api::connect_list_signal(engine, [&] { lists.add(1); }));
  ASSERT_EQ(1, api::connect_record_signal(engine, [&](std::uint32_t id) { records.add(id); }));
  ASSERT_EQ(1, api::connect_dispatch_signal(engine, [&](const std::string& t) { texts.add(t); }));
  ASSERT_EQ(1, api::connect_operation_signal(
                   engine, [&](const std::string& code, bool success, const std::string&) {
                     outcomes.add({code, success});
                   }));
  sign_up();
  // Checked without polling: the list signal must have fired by the time sign_up returns.
  EXPECT_FALSE(lists.all().empty()) << "the sign-in builds the device list";

  engine::User record;
  ASSERT_EQ(1, api::user_by_id(engine, bob, record));
  // Kept in a variable because std::find needs both ends of the same vector; two calls of all()
  // would give iterators into different copies.
  auto seen_records = records.all();
  EXPECT_NE(seen_records.end(), std::find(seen_records.begin(), seen_records.end(), record.id));

  in_coroutine([&] {
    service->control_post("/notify/push",
                          {{"message", {{"kind", 217}, {"value", "maintenance at noon"}}}});
  });
  ASSERT_TRUE(poll_until([&] { return !texts.all().empty(); }));
  EXPECT_EQ("maintenance at noon", texts.all().front());

  // The service makes the code and answers with it; in_coroutine hands the lambda's result back to
  // the test.
  std::string code = in_coroutine([&] {
    return service->control_post("/codes", {{"purpose", "redeem"}, {"login", alice}})["code"]
        .get<std::string>();
  });
  ASSERT_EQ(1, api::queue_request(engine, code, false));
  // Accepting the code, checked above, is not yet its outcome, which comes later through the
  // operation signal.
  ASSERT_TRUE(poll_until([&] { return !outcomes.all().empty(); }));
  EXPECT_EQ(std::make_pair(code, true), outcomes.all().front());
}

}  // namespace
