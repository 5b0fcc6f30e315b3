// The facade's signal connections against the local service: the per-user
// events, which run on the engine thread.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "facade_fixture.hh"

namespace {

using namespace facade_test;

/// What a connected function saw, read on the test's thread.
template <class T>
class Seen {
 public:
  void add(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.push_back(std::move(value));
  }
  std::vector<T> all() {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }

 private:
  std::mutex mutex_;
  std::vector<T> values_;
};

class Signals : public FacadeService {};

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
    client->update_profile("Bob Builder", "bob-builder");
  });
  ASSERT_TRUE(poll_until([&] { return !seen.all().empty(); }));
  engine::User record;
  ASSERT_EQ(1, api::user_by_id(engine, bob, record));
  EXPECT_EQ(record.id, seen.all().front().first);
  EXPECT_EQ("profile changed", seen.all().front().second);
  EXPECT_EQ("Bob Builder", record.name) << "the user was fetched again";
}

}  // namespace
