// The parts of the client state that talk to the server, against the local
// service.
#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem.hpp>

#include "engine/error.hh"
#include "engine/state/state.hh"
#include "local_service.hh"
#include "state_fixture.hh"

namespace {

using engine_test::StateFixture;

class StateAtService : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    service_process = std::make_unique<server::testing::LocalService>();
    service_process->start();
    vimo::os::setenv("TOLVANE_API_PORT", std::to_string(service_process->api_port()), true);
  }
  void TearDown() override {
    service_process.reset();
    StateFixture::TearDown();
  }

  // A second account, made by another client; returns its user id.
  std::string other_user(const std::string& login) {
    server::Client other("http", "127.0.0.1",
                         static_cast<std::uint16_t>(service_process->api_port()));
    return other.create_account(login, "Bob", "another horse", boost::none).result_text;
  }

  std::unique_ptr<server::testing::LocalService> service_process;
};

TEST_F(StateAtService, UsersAreFetchedOnceAndUnknownOnesRefused) {
  with_state([&](engine::State& state) {
    sign_up(state, "ada@example.com");
    std::string bob = other_user("bob@example.com");
    std::vector<engine::User> delivered;
    state.add_callback<engine::User>([&](const engine::User& u) { delivered.push_back(u); });
    service_process->reset();

    std::uint32_t id = state.user_id(bob);
    EXPECT_GE(id, 1u);
    EXPECT_EQ(state.user_id(bob), id);  // known now: no second request
    EXPECT_EQ(service_process->hits("user_by_key_path") + service_process->hits("user_path"), 1);
    state.run_deliveries();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].id, id);
    EXPECT_EQ(delivered[0].name, "Bob");

    EXPECT_THROW(state.find_or_fetch("no-such-user", true), engine::UserNotFound);
    EXPECT_EQ(state.user_id_or_zero("no-such-user"), 0u);
    EXPECT_THROW(state.find_or_fetch("no-such-user", false), engine::UserNotFound);

    // After the session ends a user comes back under a new id.
    state.client.logout();
    state.reset_session();
    state.device_id = vimo::UUID::random();  // a device belongs to one account
    sign_up(state, "ada2@example.com");
    EXPECT_GT(state.user_id(bob), id);
  });
}

TEST_F(StateAtService, DeviceUpdateTakesOverTheServersRecord) {
  with_state([&](engine::State& state) {
    sign_up(state, "ada@example.com");
    int connected = 0;
    state.current_device().name.changed.connect([&](const std::string&) { ++connected; });
    state.update_device(boost::none, boost::none, boost::none);  // nothing to send
    EXPECT_EQ(service_process->hits("device_path"), 0);
    state.update_device(std::string("laptop"), boost::none, boost::none);
    EXPECT_EQ(service_process->hits("device_path"), 1);
    EXPECT_EQ(state.current_device().id, vimo::UUID(state.device_id));
    EXPECT_TRUE(state.has_device_passport());
    std::ifstream passport(state.config.key_file());
    EXPECT_TRUE(passport.good());
    // The new record's name signal has no listeners.
    state.current_device().name.set("x");
    EXPECT_EQ(connected, 0);
  });
}

}  // namespace
