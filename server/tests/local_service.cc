/*
 * Runs a Python service as a child process for tests and sends it HTTP control requests. The
 * constructor makes a data directory, start() spawns the child and reads lines from a pipe until
 * one carries the ports as JSON, and stop() ends and reaps the child. Control requests go to the
 * port learned that way, so they need a successful start() first. The directory outlives stop(),
 * so a later start() runs on the same data, though its ports may differ.
 */
#include "local_service.hh"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

#include "http/method.hh"
#include "http/request/request.hh"
#include "vimo/tests/child_process.hh"

namespace server {
namespace testing {

namespace {

constexpr char python[] = "/usr/bin/python3";
constexpr char ready_prefix[] = "service-ready ";
/// How long the service may take to print its ready line.
constexpr int ready_timeout_ms = 30000;
/// How long the service may take to end after SIGTERM; then it is killed.
constexpr auto stop_timeout = std::chrono::seconds(30);
/// The service's password hashes under a cheap cost (log2 of the scrypt
/// rounds): a busy machine still answers a password change within the
/// facade's brief limit.
constexpr char hash_cost[] = "10";

std::string source_dir() {
  char const* dir = std::getenv("TOLVANE_SOURCE_DIR");
  return dir ? dir : TOLVANE_SOURCE_DIR_FALLBACK;
}

/// Reads one line from `fd`, waiting at most until `deadline_ms` passes.
std::string read_line(int fd, int timeout_ms) {
  // Reads a byte at a time so that nothing after the newline is consumed: start() calls this once
  // per line, and a larger read would swallow the beginning of the next.
  std::string line;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) <= 0) throw std::runtime_error("the service did not start");
    char c = 0;
    ssize_t const got = ::read(fd, &c, 1);
    if (got <= 0) throw std::runtime_error("the service ended before it was ready");
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

LocalService::LocalService() {
  auto const dir = boost::filesystem::temp_directory_path() /
                   boost::filesystem::unique_path("tolvane-service-%%%%-%%%%-%%%%");
  boost::filesystem::create_directories(dir);
  this->_data_dir = dir.string();
}

LocalService::~LocalService() {
  // The child must be gone before its directory is removed, or it could still be writing there.
  // The error_code overload then keeps a failed removal from throwing out of the destructor.
  this->stop();
  boost::system::error_code ignored;
  boost::filesystem::remove_all(this->_data_dir, ignored);
}

void LocalService::start() {
  if (this->_pid > 0) return;
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args{python,           source_dir() + "/testing/service/service.py",
                                "--data-dir",     this->_data_dir,
                                "--port",         "0",
                                "--control-port", "0",
                                "--keys-dir",     TOLVANE_SERVICE_KEYS_DIR,
                                "--wire-names",   TOLVANE_WIRE_NAMES_JSON,
                                "--log-file",     this->_data_dir + "/service.log",
                                "--hash-cost",    hash_cost};
  try {
    this->_pid = vimo::testing::spawn_tied(args, {-1, fds[1], {fds[0]}});
  } catch (const std::runtime_error&) {
    ::close(fds[0]);
    ::close(fds[1]);
    this->_pid = 0;
    throw std::runtime_error("cannot start the local service");
  }
  ::close(fds[1]);
  // The parent's write end is closed by now, so a child that dies early shows up as end of file in
  // read_line() instead of a full timeout.
  try {
    std::string line;
    // Other output before the ready line is skipped. sizeof counts the terminating null, hence the
    // - 1: the prefix is 14 characters, and the JSON is parsed from index 14.
    do line = read_line(fds[0], ready_timeout_ms);
    while (line.compare(0, sizeof ready_prefix - 1, ready_prefix) != 0);
    auto const ready = nlohmann::json::parse(line.substr(sizeof ready_prefix - 1));
    this->_api_port = ready.at("api_port").get<int>();
    this->_control_port = ready.at("control_port").get<int>();
    // The two ports above are required, and at() throws without them; these two are optional and
    // become 0.
    this->_notify_port = ready.value("notify_port", 0);
    this->_collector_port = ready.value("collector_port", 0);
  } catch (...) {
    ::close(fds[0]);
    // Ends and reaps the child and clears _pid, so that start() can be tried again after the
    // failure.
    this->stop();
    throw;
  }
  ::close(fds[0]);
}

int LocalService::stop() {
  if (this->_pid <= 0) return 0;
  ::kill(this->_pid, SIGTERM);
  int status = 0;
  auto const deadline = std::chrono::steady_clock::now() + stop_timeout;
  // WNOHANG makes waitpid return 0 while the child still runs, so this checks about every 20 ms
  // until the deadline.
  while (::waitpid(this->_pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(this->_pid, SIGKILL);
      ::waitpid(this->_pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  this->_pid = 0;
  // A child ended by a signal, including the SIGKILL above, has no exit code and yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

nlohmann::json LocalService::control(const std::string& method, const std::string& path,
                                     const nlohmann::json* body) {
  std::string const url = "http://127.0.0.1:" + std::to_string(this->_control_port) + path;
  http::Method const verb = method == "GET"    ? http::GET
                            : method == "POST" ? http::POST
                                               : http::DELETE;
  http::Request request =
      body ? http::Request(url, verb, "application/json", http::Request::Configuration())
           : http::Request(url, verb);
  if (body) request << body->dump();
  int const status = request.status();
  std::string const answer = request.response().string();
  if (status != 200)
    throw std::runtime_error("control " + method + " " + path + ": " + std::to_string(status) +
                             " " + answer);
  // Parsing an empty text would throw, so an empty answer becomes a JSON null.
  return answer.empty() ? nlohmann::json() : nlohmann::json::parse(answer);
}

nlohmann::json LocalService::control_get(const std::string& path) {
  return this->control("GET", path, nullptr);
}

nlohmann::json LocalService::control_post(const std::string& path, const nlohmann::json& body) {
  return this->control("POST", path, &body);
}

void LocalService::control_delete(const std::string& path) {
  this->control("DELETE", path, nullptr);
}

int LocalService::hits(const std::string& route) {
  auto const all = this->control_get("/hits");
  // A route absent from the answer counts as 0 hits.
  return all.contains(route) ? all.at(route).get<int>() : 0;
}

void LocalService::reset() {
  this->control_delete("/script");
  this->control_delete("/hits");
  this->control_delete("/requests");
}

}  // namespace testing
}  // namespace server
