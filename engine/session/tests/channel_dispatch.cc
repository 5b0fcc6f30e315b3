// Pushed messages and connection reports handed to the State directly.
#include <sstream>

#include "engine/state/model_update.hh"
#include "engine/state/state.hh"
#include "server/notifications/notification.hh"
#include "state_fixture.hh"
#include "vimo/json/json.hh"

namespace {

using engine_test::StateFixture;

class ChannelDispatch : public StateFixture {
 public:
  static std::unique_ptr<server::Notification> payload(const std::string& json) {
    std::istringstream in(json);
    return std::make_unique<server::PayloadNotification>(vimo::json::read(in));
  }
};

TEST_F(ChannelDispatch, AModelUpdateChangesOnlyWhatItNames) {
  with_state([&](engine::State& state) {
    std::vector<std::string> fired;
    std::vector<boost::signals2::scoped_connection> watching;
    watching.emplace_back(
        state.account.text_a.changed.connect([&](const std::string&) { fired.push_back("a"); }));
    watching.emplace_back(
        state.account.text_b.changed.connect([&](const std::string&) { fired.push_back("b"); }));
    watching.emplace_back(
        state.account.amount_a.changed.connect([&](std::int64_t) { fired.push_back("x"); }));
    watching.emplace_back(
        state.account.number.changed.connect([&](std::uint32_t) { fired.push_back("n"); }));
    auto message = payload(R"({"kind":42,"account":{"first_count":7,"first_text":"t"}})");
    state.dispatch(message);
    EXPECT_FALSE(message);  // taken over
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "x"}));
    EXPECT_EQ(state.account.text_a.get(), "t");
    EXPECT_EQ(state.account.amount_a.get(), 7);

    // Devices: an unknown one is added, a known one changed, then removed.
    vimo::UUID id = vimo::UUID::random();
    int added = 0, removed = 0;
    watching.emplace_back(state.devices.added.connect([&](const server::Device&) { ++added; }));
    watching.emplace_back(state.devices.removed.connect([&](const vimo::UUID&) { ++removed; }));
    std::string device = R"({"id":")" + id.to_string() + R"(")";
    message = payload(R"({"devices":[)" + device + R"(,"name":"laptop","text_1":"a"}]})");
    state.dispatch(message);
    ASSERT_EQ(state.devices.entries.count(id), 1u);
    EXPECT_EQ(state.devices.entries.at(id).name.get(), "laptop");
    message = payload(R"({"devices":[)" + device + R"(,"text_1":null,"name":"desk"}]})");
    state.dispatch(message);
    EXPECT_EQ(state.devices.entries.at(id).name.get(), "desk");
    EXPECT_FALSE(state.devices.entries.at(id).text_1);
    message = payload(R"({"devices":[)" + device + R"(,"removed":true}, {"id":")" +
                      vimo::UUID::random().to_string() + R"(","removed":true}]})");
    state.dispatch(message);
    EXPECT_TRUE(state.devices.entries.empty());  // an unknown one to remove is not added
    EXPECT_EQ(added, 1);
    EXPECT_EQ(removed, 1);

    // A contact list whose third record has no key: the first two stay.
    message = payload(R"({"contact_updates":[{"first":"k1","second":"v1"},)"
                      R"({"first":"k2"},{"second":"v3"}]})");
    EXPECT_THROW(state.dispatch(message), vimo::Error);
    EXPECT_EQ(state.contacts.entries.size(), 2u);
    EXPECT_EQ(state.contacts.entries.at("k1").value, "v1");
    EXPECT_EQ(state.contacts.entries.at("k2").value, "");
    message = payload(R"({"account":{"first_text":5}})");
    EXPECT_THROW(state.dispatch(message), vimo::Error);
    EXPECT_EQ(state.account.text_a.get(), "t");
  });
}

TEST_F(ChannelDispatch, KindsTheSessionDoesNotHandleChangeNothing) {
  with_state([&](engine::State& state) {
    for (std::int32_t kind : {5, 100, 0, 128, 208, 666, -666}) {
      auto message =
          std::make_unique<server::Notification>(static_cast<server::NotificationType>(kind));
      EXPECT_NO_THROW(state.dispatch(message)) << kind;
      EXPECT_TRUE(message) << kind;
    }
    EXPECT_TRUE(state.devices.entries.empty());
    EXPECT_EQ(state.account.text_a.get(), "");
  });
}

TEST_F(ChannelDispatch, ConnectionReportsFollowTheSession) {
  with_state([&](engine::State& state) {
    std::vector<engine::ConnectionStatus> statuses;
    state.add_callback<engine::ConnectionStatus>(
        [&](const engine::ConnectionStatus& s) { statuses.push_back(s); });
    // Signed out: a connected report changes nothing and tells nothing.
    state.on_connection_status(true, false, "", false);
    state.run_deliveries();
    EXPECT_TRUE(statuses.empty());
    EXPECT_FALSE(state.connected_barrier.opened());

    // Signed in: the first report opens the barrier, a lost connection that
    // is retried closes it and keeps the session.
    sign_in(state);
    state.on_connection_status(true, false, "", true);
    EXPECT_TRUE(state.connected_barrier.opened());
    state.on_connection_status(false, true, "link down", false);
    EXPECT_FALSE(state.connected_barrier.opened());
    EXPECT_TRUE(state.client.logged_in);
    EXPECT_TRUE(state.session);
    state.run_deliveries();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_TRUE(statuses[0].connected);
    EXPECT_FALSE(statuses[1].connected);
    EXPECT_TRUE(statuses[1].retrying);
    EXPECT_EQ(statuses[1].message, "link down");

    // A disconnect while the channel is down forgets the session and the
    // signed-in flag with it, without asking the service.
    int asked = service->requests;
    state.disconnect();
    EXPECT_FALSE(state.client.logged_in);
    EXPECT_FALSE(state.session);
    EXPECT_EQ(service->requests, asked);
    EXPECT_THROW(state.require_logged_in(true), engine::Error);
  });
}

}  // namespace
