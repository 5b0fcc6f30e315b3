#pragma once
// Runs the local service (testing/service/) for a test, and talks to its
// control interface.

#include <string>

#include <sys/types.h>
#include <nlohmann/json.hpp>

namespace server {
namespace testing {

/// LocalService runs testing/service/service.py in a child process on
/// ephemeral loopback ports with a data directory of its own, until it is
/// stopped or destroyed (SIGTERM, then the exit is awaited).
class LocalService {
 public:
  /// A fresh data directory, removed at destruction.
  LocalService();
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;
  ~LocalService();

  /// Starts the service on the data directory and waits for its ready
  /// line. Throws std::runtime_error when it does not come.
  void start();
  /// Stops it (SIGTERM) and waits for its exit; returns the exit status.
  int stop();

  int api_port() const { return this->_api_port; }
  int control_port() const { return this->_control_port; }
  /// The port of the notification channel; 0 without one.
  int notify_port() const { return this->_notify_port; }
  /// The port of the event collector and report endpoint; 0 without one.
  int collector_port() const { return this->_collector_port; }
  const std::string& data_dir() const { return this->_data_dir; }
  /// The service's process (0 when it is not running).
  pid_t pid() const { return this->_pid; }

  // Control requests; each suspends the calling coroutine and throws
  // std::runtime_error for an answer other than 200.
  nlohmann::json control_get(const std::string& path);
  nlohmann::json control_post(const std::string& path, const nlohmann::json& body);
  void control_delete(const std::string& path);

  /// Queues a scripted answer (see the service's README).
  void script(const nlohmann::json& script) { this->control_post("/script", script); }
  /// Requests per route name since the last reset.
  int hits(const std::string& route);
  /// The raw request log.
  nlohmann::json requests() { return this->control_get("/requests"); }
  /// Clears hits, requests and scripts.
  void reset();

 private:
  nlohmann::json control(const std::string& method, const std::string& path,
                         const nlohmann::json* body);

  std::string _data_dir;
  pid_t _pid = 0;
  int _api_port = 0;
  int _control_port = 0;
  int _notify_port = 0;
  int _collector_port = 0;
};

}  // namespace testing
}  // namespace server
