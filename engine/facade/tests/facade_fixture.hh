#pragma once
// An engine made through the facade against a local service of its own, with
// a second account ("bob") made by a client of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "engine/facade/api.hh"
#include "engine/facade/session_entries.hh"
#include "engine/run/engine.hh"
#include "local_service.hh"
#include "server/client/client.hh"
#include "state_fixture.hh"

namespace facade_test {

namespace api = engine::api;

constexpr const char* alice = "alice@example.com";
constexpr const char* alice_password = "alice's first password";
constexpr const char* bob_login = "bob@example.com";
constexpr const char* bob_password = "bob's password";

class FacadeService : public engine_test::StateFixture {
 protected:
  /// Runs `body` as a coroutine of the engine's scheduler (the service's
  /// control calls and other clients need one) and returns its result.
  template <class F>
  auto in_coroutine(F body) {
    return engine->scheduler.mt_run("test", body);
  }

  void SetUp() override {
    StateFixture::SetUp();
    service = std::make_unique<server::testing::LocalService>();
    service->start();
    vimo::os::setenv("TOLVANE_API_PORT", std::to_string(service->api_port()), true);
    vimo::os::setenv("TOLVANE_NOTIFICATIONS", "1", true);
    vimo::os::setenv("TOLVANE_NOTIFICATION_PORT", std::to_string(service->notify_port()), true);
    engine = api::create_engine(true, "", "", "", true, 0);
    ASSERT_NE(nullptr, engine);
    bob = in_coroutine([&] {
      server::Client other("http", "127.0.0.1", static_cast<std::uint16_t>(service->api_port()));
      return other.create_account(bob_login, "Bob", bob_password, boost::none).result_text;
    });
  }
  void TearDown() override {
    if (engine) api::destroy_engine(engine);
    service.reset();
    vimo::os::setenv("TOLVANE_NOTIFICATIONS", "0", true);
    StateFixture::TearDown();
  }

  void sign_up() {
    ASSERT_EQ(1, api::register_user(engine, "Alice", alice, alice_password, boost::none,
                                    boost::none, boost::none, boost::none, boost::none));
  }

  /// A client of the service signed in as bob on a device of its own; run
  /// it inside `in_coroutine`.
  std::unique_ptr<server::Client> bob_client(const vimo::UUID& device = vimo::UUID::random()) {
    auto client = std::make_unique<server::Client>("http", "127.0.0.1",
                                                   static_cast<std::uint16_t>(service->api_port()));
    client->login(bob_login, bob_password, device, boost::none, boost::none, boost::none,
                  boost::none, boost::none);
    return client;
  }

  std::size_t transactions() {
    std::list<engine::PeerTransaction> peers;
    std::list<engine::LinkTransaction> links;
    EXPECT_EQ(1, api::peer_transactions(engine, peers));
    EXPECT_EQ(1, api::link_transactions(engine, links));
    return peers.size() + links.size();
  }

  /// Polls the engine's callbacks for `duration`.
  void poll_for(std::chrono::milliseconds duration) {
    auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
      api::poll(engine);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  /// Polls until `done` holds or 20 s passed; whether it holds.
  template <class F>
  bool poll_until(F done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      api::poll(engine);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::unique_ptr<server::testing::LocalService> service;
  engine::Engine* engine = nullptr;
  std::string bob;
};

}  // namespace facade_test
