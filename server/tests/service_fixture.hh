#pragma once
// A test fixture with the local service running and a client of it.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/tests/test_server.hh"
#include "local_service.hh"
#include "sched/core/wait.hh"
#include "server/client/client.hh"

namespace server {
namespace testing {

/// FastClient counts its retries and waits only a moment between them, so
/// that tests of retrying stay quick; `waits` holds the waits the real
/// client would have made, in seconds (with the middle jitter).
class FastClient : public Client {
 public:
  using Client::Client;

  void wait_before_retry(int& attempt) override {
    ++attempt;
    this->waits.push_back(retry_delay_seconds(attempt, 110));
    sched::sleep(std::chrono::milliseconds(20));
  }

  std::vector<double> waits;
};

/// ServiceTest starts one local service for its test suite.
class ServiceTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    service = std::make_unique<LocalService>();
    service->start();
  }
  static void TearDownTestSuite() { service.reset(); }

  /// Runs `body` in a coroutine with a fresh client of the service, after
  /// clearing the service's scripts, hits and request log.
  static void with_client(const std::function<void(FastClient&)>& body) {
    http::testing::run_coroutine([&] {
      service->reset();
      FastClient client("http", "127.0.0.1", static_cast<std::uint16_t>(service->api_port()));
      body(client);
    });
  }

  /// Creates an account and signs the client in with it; returns the
  /// session.
  static Session sign_up(Client& client, const std::string& login,
                         const std::string& password = "correct horse",
                         const vimo::UUID& device = vimo::UUID::random()) {
    client.create_account(login, "Ada Lovelace", password, boost::none);
    return client.login(login, password, device, std::string("info 1"), boost::none,
                        std::string("info 3"), boost::none, boost::none);
  }

  static inline std::unique_ptr<LocalService> service;
};

}  // namespace testing
}  // namespace server
