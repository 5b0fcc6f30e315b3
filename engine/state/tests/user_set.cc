// The user set and the session-bound observable values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/error.hh"
#include "engine/state/account.hh"
#include "engine/state/state.hh"
#include "sched/core/thread.hh"
#include "sched/duration.hh"
#include "state_fixture.hh"

namespace {

using engine_test::StateFixture;

server::User user(const std::string& key, std::vector<vimo::UUID> devices = {}) {
  server::User u(key, key + " name", key + "@x", "ok", devices, "");
  u.extra_a = std::string("a");
  return u;
}

TEST_F(StateFixture, UserSetIdsPresenceAndPictures) {
  with_state([&](engine::State& state) {
    // Stores me, bob and carol under consecutive ids; the counter is the
    // process's, so other tests in the same run may have used the first ones.
    sign_in(state);
    const std::uint32_t me = state.user_ids_by_key.at("me");
    EXPECT_EQ(state.user_ids_by_key.at("bob"), me + 1);
    EXPECT_EQ(state.user_ids_by_key.at("carol"), me + 2);
    std::vector<std::string> seen;
    state.add_callback<engine::UserPresence>([&](const engine::UserPresence& p) {
      seen.push_back("presence " + std::to_string(p.user) + (p.flag ? " on" : " off"));
    });
    state.add_callback<engine::User>(
        [&](const engine::User& u) { seen.push_back("user " + u.key + (u.contact ? " c" : "")); });

    // Storing again without optional texts clears them.
    state.store_user(user("dave"), false, false);
    EXPECT_TRUE(state.find_or_fetch("dave", false).extra_a);
    state.store_user(server::User("dave", "Dave", "d@x", "ok", {}, ""), true, true);
    EXPECT_FALSE(state.find_or_fetch("dave", false).extra_a);

    // A presence for a device already listed changes nothing but is told.
    vimo::UUID phone = vimo::UUID::random();
    state.on_user_presence("dave", true, phone, true);
    state.on_user_presence("dave", true, phone, true);
    EXPECT_EQ(state.find_or_fetch("dave", false).device_ids.size(), 1u);

    // A synchronisation that no longer lists the phone and lists a tablet
    // the channel never reported: the phone is gone, the tablet stays away.
    vimo::UUID tablet = vimo::UUID::random();
    state.update_users({user("dave", {tablet})}, false);
    EXPECT_TRUE(state.find_or_fetch("dave", false).device_ids.empty());
    state.run_deliveries();
    std::uint32_t dave = state.user_ids_by_key.at("dave");
    std::string id = std::to_string(dave);
    EXPECT_EQ(seen, (std::vector<std::string>{"user dave c", "presence " + id + " on",
                                              "presence " + id + " on", "user dave c",
                                              "presence " + id + " off"}));

    EXPECT_THROW(state.find_by_detail("nobody@x"), engine::UserNotFound);
    EXPECT_EQ(&state.find_by_detail("bob@x"), &state.find_user(me + 1));
    EXPECT_THROW(state.find_user(dave + 1000), engine::UserNotFound);

    // A missing picture is asked for once.
    for (int i = 0; i < 2; ++i) {
      try {
        state.avatar("bob");
        ADD_FAILURE();
      } catch (const engine::Error& e) {
        EXPECT_EQ(e.code, engine::codes::picture_pending);
      }
    }
    EXPECT_EQ(state.avatar_queue.size(), 1u);
    EXPECT_TRUE(state.worker_barrier.opened());
  });
}

// The service lists every registered device of a user, online or not; a
// reconnection's synchronisation must not tell one as back that the channel
// last reported away, nor one it never reported.
TEST_F(StateFixture, ReconnectKeepsTheLastKnownPresenceOfEachDevice) {
  struct Case {
    const char* name;
    std::vector<int> came;          // reported online, in order
    std::vector<int> went;          // then reported away
    std::vector<int> listed;        // the synchronisation's device list
    std::vector<int> online;        // the devices online afterwards
    std::vector<std::string> told;  // the presence news the synchronisation gives
  };
  const std::vector<Case> cases = {
      {"an away device listed again stays away", {0, 1}, {1}, {0, 1}, {0}, {}},
      {"every device away, all listed: still offline", {0, 1}, {0, 1}, {0, 1}, {}, {}},
      {"a device never reported online stays away", {0}, {}, {0, 1, 2}, {0}, {}},
      {"an online device no longer registered is gone", {0, 1}, {}, {1}, {1}, {"on"}},
      {"the last online device no longer registered", {0}, {}, {1}, {}, {"off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with_state([&](engine::State& state) {
      sign_in(state);
      const std::vector<vimo::UUID> device = {vimo::UUID::random(), vimo::UUID::random(),
                                              vimo::UUID::random()};
      auto devices = [&](const std::vector<int>& which) {
        std::vector<vimo::UUID> list;
        for (int i : which) list.push_back(device[i]);
        return list;
      };
      state.store_user(user("dave"), false, true);
      for (int i : c.came) state.on_user_presence("dave", true, device[i], true);
      for (std::size_t n = 0; n < c.went.size(); ++n)
        state.on_user_presence("dave", n + 1 < c.came.size(), device[c.went[n]], false);
      state.run_deliveries();

      std::vector<std::string> told;
      bool shown_online = true;
      state.add_callback<engine::UserPresence>(
          [&](const engine::UserPresence& p) { told.push_back(p.flag ? "on" : "off"); });
      state.add_callback<engine::User>([&](const engine::User& u) {
        if (u.key == "dave") shown_online = u.online;
      });
      // What the reconnection applies from the service's snapshot.
      state.update_users({user("dave", devices(c.listed))}, false);
      state.run_deliveries();
      EXPECT_EQ(state.find_or_fetch("dave", false).device_ids, devices(c.online));
      EXPECT_EQ(told, c.told);
      EXPECT_EQ(shown_online, !c.online.empty());

      // A user read again later (a profile change) keeps that presence too.
      state.store_user(user("dave", devices({0, 1, 2})), true, true);
      EXPECT_EQ(state.find_or_fetch("dave", false).device_ids, devices(c.online));
    });
  }
}

// A long list of the service's users is applied in slices that give the
// engine thread back; a sign-out at such a turn ends the work there, and
// nothing of the list comes back into the State the sign-out emptied.
TEST_F(StateFixture, ASignOutWhileUsersAreAppliedEndsTheWork) {
  with_state([&](engine::State& state) {
    sign_in(state);
    state.client.logged_in = true;
    bool signed_out = false;
    sched::Thread sign_out(
        sched::scheduler(), "sign-out",
        [&] {
          state.reset_session();
          signed_out = true;
        },
        false);
    // The sign-out runs at the first turn the work gives. Each list starts
    // a slice of its own, so a machine fast enough to apply a whole list
    // within one is given another of users it has not seen: new users cost
    // the most, and the State grows with each, so a list soon outlasts its
    // slice.
    const auto limit = sched::deadline_after(sched::duration_seconds(60));
    for (int round = 0; !signed_out && sched::Clock::now() < limit; ++round) {
      std::vector<server::User> many;
      for (int i = 0; i < 20000; ++i)
        many.push_back(user("user " + std::to_string(round) + "." + std::to_string(i)));
      state.update_users(many, false);
    }
    ASSERT_TRUE(signed_out);
    EXPECT_EQ(nullptr, state.session);
    EXPECT_TRUE(state.users.empty());
    EXPECT_TRUE(state.user_ids_by_key.empty());
  });
}

TEST_F(StateFixture, SessionResetForgetsUsersAccountAndCollections) {
  with_state([&](engine::State& state) {
    sign_in(state);
    state.account.assign("plan", "x", 5, 6, 7);
    engine::Account snapshot(state);
    int snapshot_calls = 0;
    snapshot.text_a.changed.connect([&](const std::string&) { ++snapshot_calls; });
    std::vector<std::string> order;
    boost::signals2::scoped_connection a =
        state.account.text_a.changed.connect([&](const std::string&) { order.push_back("a"); });
    boost::signals2::scoped_connection n =
        state.account.number.changed.connect([&](std::uint32_t) { order.push_back("n"); });
    state.account.assign("plan", "x", 5, 6, 7);  // the same values: every signal still fires
    EXPECT_EQ(order, (std::vector<std::string>{"a", "n"}));
    EXPECT_EQ(snapshot.text_a.get(), "plan");
    EXPECT_EQ(snapshot_calls, 0);

    server::Device device;
    device.id = vimo::UUID::random();
    state.devices.insert(device);
    state.contacts.insert(engine::ContactEntry{"k", "v"});
    int resets = 0;
    boost::signals2::scoped_connection r = state.devices.reset.connect([&] { ++resets; });
    std::uint32_t bob = state.user_ids_by_key.at("bob");
    int session_calls = 0;
    state.session_connections.push_back(
        state.devices.added.connect([&](const server::Device&) { ++session_calls; }));
    state.password = "secret";

    state.stop_background();
    state.devices.added(device);
    EXPECT_EQ(session_calls, 0);
    EXPECT_TRUE(state.password.empty());
    EXPECT_EQ(state.account.text_a.get(), "");
    EXPECT_EQ(state.account.number.get(), 0u);
    EXPECT_TRUE(state.devices.entries.empty());
    EXPECT_TRUE(state.contacts.entries.empty());
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(order.size(), 4u);  // the reset told the account's listeners
    EXPECT_TRUE(state.users.empty());
    EXPECT_FALSE(state.session);
    EXPECT_FALSE(state.has_device_passport());

    sign_in(state);
    EXPECT_GT(state.user_ids_by_key.at("bob"), bob);
  });
}

}  // namespace
