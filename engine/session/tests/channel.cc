// The notification channel as the session sees it, against the local
// service: reconnection and resynchronisation, forced logouts, pushed
// messages.
#include <algorithm>

#include <boost/filesystem.hpp>

#include "engine/config/private_files.hh"
#include "engine/config/settings.hh"
#include "engine/error.hh"
#include "engine/state/model_update.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "server/notifications/notification_client.hh"
#include "session_fixture.hh"
#include "vimo/json/json.hh"

namespace {

using engine_test::SessionFixture;
using engine_test::sign_in_limit;

const char* const password = "correct horse";

class Channel : public SessionFixture {
 public:
  void sign_in(engine::State& state, const std::string& login = "ada@example.com") {
    state.sign_in(login, password, sign_in_limit, boost::none, boost::none, boost::none,
                  boost::none, boost::none);
  }
  void fault(const std::string& name) { local->control_post("/notify/fault", {{"fault", name}}); }
  void push(const std::string& user, const nlohmann::json& message) {
    local->control_post("/notify/push", {{"user_id", user}, {"message", message}});
  }
  int kind(const char* name) { return kinds.at(name).get<int>(); }
  std::size_t ending_statuses() const {
    std::size_t n = 0;
    for (const engine::ConnectionStatus& s : statuses)
      if (!s.connected && !s.retrying) ++n;
    return n;
  }
  nlohmann::json kinds = nlohmann::json::parse(R"({"reconnect": 12, "payload": 42, "object": 14})");
};

TEST_F(Channel, ADroppedChannelResynchronisesOnceWhateverTheSignInsBefore) {
  with_state([&](engine::State& state) {
    std::string ada = make_account("ada@example.com", password);
    make_account("bob@example.com", "another horse", "Bob");
    watch(state);
    state.retry_delay = 100'000;
    for (int round = 0; round < 3; ++round) {
      sign_in(state);
      state.logout();
    }
    sign_in(state);
    server::Client bob("http", "127.0.0.1", static_cast<std::uint16_t>(local->api_port()));
    bob.login("bob@example.com", "another horse", vimo::UUID::random(), boost::none, boost::none,
              boost::none, boost::none, boost::none);
    bob.create_peer_transaction(ada, {"a.txt"}, 1, "hello");
    ASSERT_TRUE(wait_until(state, [&] { return state.transactions.size() == 1; }));
    settle(state);
    statuses.clear();
    local->reset();

    fault("drop");
    ASSERT_TRUE(wait_until(state, [&] { return !statuses.empty() && statuses.back().connected; }));
    settle(state);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_FALSE(statuses[0].connected);
    EXPECT_TRUE(statuses[0].retrying);
    EXPECT_TRUE(statuses[1].connected);
    std::vector<std::string> order = routes();
    EXPECT_EQ(std::count(order.begin(), order.end(), "snapshot_path"), 1);
    EXPECT_EQ(state.transactions.size(), 1u);
    EXPECT_TRUE(state.connected_barrier.opened());
    EXPECT_TRUE(state.client.logged_in);

    // Reconnecting by hand: nothing to do while connected; after a dropped
    // connection the channel connects again and the session synchronises.
    local->reset();
    state.reconnect();
    EXPECT_TRUE(routes().empty());
    state.drop_channel_connection();
    EXPECT_FALSE(state.channel->connected());
    state.reconnect();
    EXPECT_TRUE(state.channel->connected());
    order = routes();
    EXPECT_GE(std::count(order.begin(), order.end(), "snapshot_path"), 1);
    EXPECT_EQ(state.transactions.size(), 1u);
  });
}

TEST_F(Channel, ACatchUpThatFailsIsTriedAgainAndOnlyThenShownConnected) {
  with_state([&](engine::State& state) {
    std::string ada = make_account("ada@example.com", password);
    make_account("bob@example.com", "another horse", "Bob");
    watch(state);
    state.retry_delay = 100'000;
    sign_in(state);
    settle(state);
    statuses.clear();
    // The channel goes and cannot come back for a while; meanwhile Bob
    // offers Ada a transfer, which no channel tells her of.
    local->control_post("/notify/fault", {{"fault", "tls_failure"}});
    fault("drop");
    ASSERT_TRUE(wait_until(state, [&] { return !statuses.empty(); }));
    server::Client bob("http", "127.0.0.1", static_cast<std::uint16_t>(local->api_port()));
    bob.login("bob@example.com", "another horse", vimo::UUID::random(), boost::none, boost::none,
              boost::none, boost::none, boost::none);
    bob.create_peer_transaction(ada, {"a.txt"}, 1, "during the outage");
    EXPECT_TRUE(state.transactions.empty());
    // The channel comes back while the snapshot cannot be read three times.
    local->reset();
    local->script({{"route", "snapshot_path"}, {"body", "not a snapshot"}, {"times", 3}});
    local->control_post("/notify/fault", {{"fault", nullptr}});
    ASSERT_TRUE(wait_until(state, [&] { return local->hits("snapshot_path") >= 3; }));
    EXPECT_TRUE(state.channel->connected());
    for (const engine::ConnectionStatus& status : statuses) EXPECT_FALSE(status.connected);
    EXPECT_FALSE(state.connected_barrier.opened());
    EXPECT_TRUE(state.transactions.empty());

    ASSERT_TRUE(wait_until(state, [&] { return !statuses.empty() && statuses.back().connected; }));
    EXPECT_EQ(local->hits("snapshot_path"), 4);
    EXPECT_TRUE(state.connected_barrier.opened());
    EXPECT_EQ(state.transactions.size(), 1u);
    EXPECT_TRUE(state.client.logged_in);
  });
}

TEST_F(Channel, TheServiceEndingTheSessionGivesOneLogoutAndOneStatus) {
  with_state([&](engine::State& state) {
    std::string ada = make_account("ada@example.com", password);
    watch(state);
    state.retry_delay = 100'000;
    sign_in(state);
    settle(state);
    statuses.clear();
    local->reset();
    push(ada, {{"kind", kind("reconnect")}});
    ASSERT_TRUE(wait_until(state, [&] { return !state.client.logged_in && !statuses.empty(); }));
    settle(state);
    EXPECT_EQ(ending_statuses(), 1u);
    EXPECT_EQ(local->hits("logout_path"), 1);
    EXPECT_TRUE(state.login_idle_barrier.opened());

    // The channel cannot connect again and the service refuses the session
    // when asked where the channel is.
    sign_in(state);
    settle(state);
    statuses.clear();
    local->reset();
    local->script({{"route", "notification_endpoint_path"}, {"status", 403}, {"times", 0}});
    local->control_post("/notify/fault", {{"fault", "greeting_other"}});
    fault("drop");
    ASSERT_TRUE(wait_until(state, [&] { return !state.client.logged_in && ending_statuses(); }));
    settle(state);
    EXPECT_EQ(ending_statuses(), 1u);
    EXPECT_EQ(statuses.back().message, engine::texts::session_refused);
    EXPECT_EQ(local->hits("logout_path"), 1);
    local->control_post("/notify/fault", {{"fault", nullptr}});
  });
}

TEST_F(Channel, ThisDeviceRemovedByAPushOrFoundMissingAtResyncEndsTheSession) {
  with_state([&](engine::State& state) {
    make_account("ada@example.com", password);
    watch(state);
    state.retry_delay = 100'000;
    std::string device = vimo::UUID(state.device_id).to_string();
    sign_in(state);
    settle(state);
    statuses.clear();
    local->control_post("/devices/" + device + "/remove", {{"push", true}});
    ASSERT_TRUE(wait_until(state, [&] { return ending_statuses() == 1; }));
    EXPECT_FALSE(state.client.logged_in);
    EXPECT_EQ(statuses.back().message, engine::texts::device_removed);

    sign_in(state);  // the device joins the account again
    settle(state);
    statuses.clear();
    local->control_post("/devices/" + device + "/remove", {{"push", false}});
    EXPECT_TRUE(state.client.logged_in);
    fault("drop");
    ASSERT_TRUE(wait_until(state, [&] { return ending_statuses() == 1; }));
    EXPECT_FALSE(state.client.logged_in);
    EXPECT_EQ(statuses.back().message, engine::texts::device_removed);
  });
}

TEST_F(Channel, APushedMessageThatCannotBeAppliedIsSkippedAndTheSessionStays) {
  with_state([&](engine::State& state) {
    std::string ada = make_account("ada@example.com", password);
    watch(state);
    sign_in(state);
    std::vector<std::string> names;
    boost::signals2::scoped_connection watching =
        state.account.text_a.changed.connect([&](const std::string& v) { names.push_back(v); });
    // Devices that are no list, then a good update.
    push(ada, {{"kind", kind("payload")}, {"devices", "no list"}});
    push(ada, {{"kind", kind("payload")}, {"account", {{"first_text", "pushed"}}}});
    ASSERT_TRUE(wait_until(state, [&] { return !names.empty(); }));
    EXPECT_EQ(names, std::vector<std::string>{"pushed"});
    EXPECT_TRUE(state.client.logged_in);

    // A pushed saved state: written from its known fields only. The option
    // is pushed turned from what the account has, so the change shows.
    const bool pushed = !state.settings.option_enabled;
    push(ada, {{"kind", kind("object")},
               {engine::settings_names::option_enabled, pushed},
               {"unknown_field", "x"}});
    ASSERT_TRUE(wait_until(state, [&] { return state.settings.option_enabled == pushed; }));
    // Written before it is shown; read as the engine reads it.
    std::string saved = engine::read_private_file(state.config.state_file(), 1 << 20);
    EXPECT_EQ(saved.find("unknown_field"), std::string::npos);
    EXPECT_NE(saved.find(engine::settings_names::option_enabled), std::string::npos);
    // One far too large is not applied.
    push(ada, {{"kind", kind("object")},
               {engine::settings_names::option_enabled, !pushed},
               {engine::settings_names::features, {{"big", std::string(100 * 1024, 'x')}}}});
    push(ada, {{"kind", kind("payload")}, {"account", {{"first_text", "after"}}}});
    ASSERT_TRUE(wait_until(state, [&] { return names.size() == 2; }));
    EXPECT_EQ(state.settings.option_enabled, pushed);
    EXPECT_TRUE(state.client.logged_in);
  });
}

}  // namespace
