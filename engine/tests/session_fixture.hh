#pragma once
// A State of this test process against the local service (with its
// notification channel), with helpers for accounts, events and statuses.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/records.hh"
#include "engine/state/state.hh"
#include "local_service.hh"
#include "sched/core/wait.hh"
#include "server/client/client.hh"
#include "state_fixture.hh"

namespace engine_test {

/// The limit a test gives a sign-in that should succeed.
inline const sched::Duration sign_in_limit = sched::duration_seconds(30);

class SessionFixture : public StateFixture {
 public:
  void SetUp() override {
    StateFixture::SetUp();
    local = std::make_unique<server::testing::LocalService>();
    local->start();
    vimo::os::setenv("TOLVANE_API_PORT", std::to_string(local->api_port()), true);
  }
  void TearDown() override {
    local.reset();
    StateFixture::TearDown();
  }

  /// A new account made by a client of its own (suspends); its user id.
  std::string make_account(const std::string& login, const std::string& password,
                           const std::string& name = "Ada") {
    server::Client other("http", "127.0.0.1", static_cast<std::uint16_t>(local->api_port()));
    return other.create_account(login, name, password, boost::none).result_text;
  }

  /// Records the events the State posts and the statuses it delivers.
  void watch(engine::State& state) {
    state.queue->set_handler([this](const engine::Event& event) { events.push_back(event); });
    state.add_callback<engine::ConnectionStatus>(
        [this](const engine::ConnectionStatus& status) { statuses.push_back(status); });
  }

  /// Runs the State's deliveries and lets its coroutines run.
  void settle(engine::State& state) {
    for (int i = 0; i < 3; ++i) sched::sleep(sched::duration_milliseconds(10));
    state.run_deliveries();
  }

  /// Waits until `done` holds, draining deliveries meanwhile; false when
  /// `limit` passed first.
  bool wait_until(engine::State& state, const std::function<bool()>& done,
                  sched::Duration limit = sched::duration_seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      state.run_deliveries();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      sched::sleep(sched::duration_milliseconds(20));
    }
  }

  /// The events of slot `slot` posted so far.
  std::vector<engine::Event> posted(std::int32_t slot) const {
    std::vector<engine::Event> found;
    for (const engine::Event& event : events)
      if (event.slot == slot) found.push_back(event);
    return found;
  }

  /// The route names of the service's request log, in order.
  std::vector<std::string> routes() {
    std::vector<std::string> names;
    for (const auto& row : local->requests()) names.push_back(row.at("route").get<std::string>());
    return names;
  }

  std::unique_ptr<server::testing::LocalService> local;
  std::vector<engine::Event> events;
  std::vector<engine::ConnectionStatus> statuses;
};

}  // namespace engine_test
