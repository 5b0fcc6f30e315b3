#pragma once
// The hub in this test process against the local service, and the other
// party: an engine in a test-driver process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QProcess>
#include <QString>
#include <QUrl>

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include "local_service.hh"
#include "vorn-gui-qt/hub/state/state.hh"

namespace vorn_test {

/// Driver is one tolvane-driver process: an engine of its own, driven by
/// JSON lines; it prints what its engine reports between the replies.
class Driver {
 public:
  /// Starts the driver on `home` against `service` and waits for its
  /// ready line.
  Driver(const boost::filesystem::path& home, const server::testing::LocalService& service);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  /// Sends `command` and returns its reply (a failed test when none comes).
  nlohmann::json run(const nlohmann::json& command, int timeout_s = 90);
  /// `run`, expecting status 0.
  nlohmann::json ok(const nlohmann::json& command, int timeout_s = 90);

  /// The driver's download directory.
  boost::filesystem::path downloads;
  /// The events the driver printed so far.
  std::vector<nlohmann::json> events;

 private:
  nlohmann::json next_line(int timeout_ms);
  QProcess process_;
};

/// HubFixture runs a fresh local service, a hub on a home of its own
/// (settings, downloads and engine state in a scratch folder) and, on
/// demand, other parties through the driver.
class HubFixture : public ::testing::Test {
 protected:
  static constexpr const char* alice = "alice@example.com";
  static constexpr const char* alice_password = "alice's password";
  static constexpr const char* bob = "bob@example.com";
  static constexpr const char* bob_password = "bob's password";

  void SetUp() override;
  void TearDown() override;

  /// Makes the hub (again).
  void make_hub();
  /// Creates Alice's account through the hub and loads her data.
  void sign_up_alice();
  /// The hub's load after a sign-in, until the account's link suffix came.
  void load();
  /// A driver process signed up as Bob.
  Driver& bob_driver();
  /// A file of `size` bytes in the scratch folder.
  boost::filesystem::path make_file(const std::string& name, std::size_t size);

  /// Bob's local id in the hub.
  std::uint32_t bob_id();
  /// Processes Qt events and polls the hub until `done` holds; false after
  /// `timeout`.
  bool wait_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));
  /// The status of the known transaction or link `id`; -1 when unknown.
  int status_of(std::uint32_t id);

  /// A control request to the service (a failed test for an answer other
  /// than 200).
  nlohmann::json control(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nullptr);
  /// A control POST of raw bytes.
  void control_bytes(const std::string& path, const QByteArray& bytes);
  /// The body of a GET of `address` and its status (0 when none came).
  QByteArray get(const QUrl& address, int& status);

  boost::filesystem::path scratch;
  boost::filesystem::path home;
  boost::filesystem::path downloads;
  std::unique_ptr<server::testing::LocalService> service;
  std::unique_ptr<vorn::State> hub;
  std::unique_ptr<Driver> driver;
};

}  // namespace vorn_test
