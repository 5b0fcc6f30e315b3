#pragma once
// Test peers of the object-store client: s3rver on a loopback port, the
// fault-injecting proxy in front of it, and a client pointed at them.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "http/objectstore/client.hh"

namespace objectstore::testing {

/// Starts `argv` (its program looked up on PATH) with its standard output on
/// a pipe: sets `pid` and returns the pipe's reading end, which the caller
/// owns. Throws std::runtime_error when it cannot start.
int spawn_with_output(const std::vector<std::string>& argv, pid_t& pid);

/// ChildProcess is a program started for one test; it announces its port
/// on its standard output ("... listening on [host:]PORT") and is stopped
/// when the object goes.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();
  int port() const { return port_; }

 private:
  int pid_ = -1;
  int output_ = -1;
  int port_ = 0;
};

/// StoreServer is s3rver over a temporary directory with one bucket.
class StoreServer {
 public:
  static constexpr const char* bucket = "tolvane-test";
  StoreServer();
  ~StoreServer();
  int port() const { return process_->port(); }
  /// Whether s3rver is installed (npm ci in testing/).
  static bool available();

 private:
  boost::filesystem::path directory_;
  std::unique_ptr<ChildProcess> process_;
};

/// FaultProxy answers requests by its plan (see fault_proxy.py), then
/// forwards them to the store.
class FaultProxy {
 public:
  FaultProxy(int upstream_port, const std::string& plan, int parts_page = 1000);
  int port() const { return process_.port(); }

 private:
  ChildProcess process_;
};

/// LocalClient is a client whose endpoint is the loopback store, path
/// style.
class LocalClient : public Client {
 public:
  LocalClient(int port, CredentialsSource source);
  LocalClient(int port, Credentials credentials);
  Endpoint endpoint(const Credentials& credentials) const override;

 private:
  int port_;
};

/// Credentials the local store accepts, under `prefix`; `reference_offset`
/// seconds are added to the server time the grant claims.
Credentials local_credentials(const std::string& prefix, const std::string& token = "token",
                              int reference_offset = 0);

/// Runs the body in a coroutine of a fresh scheduler; its exception is
/// raised again here.
void run_coroutine(const std::function<void()>& body);

}  // namespace objectstore::testing
