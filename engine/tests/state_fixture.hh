#pragma once
// A State of this test process, built on a scheduler of its own in a
// temporary home directory.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <boost/filesystem.hpp>

#include "engine/config/configuration.hh"
#include "engine/state/state.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "server/wire_names.hh"
#include "vimo/core/environment.hh"

namespace engine_test {

/// RefusingService is a loopback HTTP server that answers every request
/// with 429 and the service's marker: a server that refuses for now.
class RefusingService {
 public:
  RefusingService() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RefusingService() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  int port = 0;
  int requests = 0;

 private:
  void serve() {
    for (;;) {
      int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      ssize_t n;
      while (request.find("\r\n\r\n") == std::string::npos &&
             (n = ::read(client, buffer, sizeof buffer)) > 0)
        request.append(buffer, n);
      ++requests;
      std::string answer = std::string("HTTP/1.1 429 Too Many Requests\r\n") +
                           server::wire::header::api_marker_header +
                           ": 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)!::write(client, answer.data(), answer.size());
      ::close(client);
    }
  }
  int listener_;
  std::thread thread_;
};

class StateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    home = boost::filesystem::temp_directory_path() /
           boost::filesystem::unique_path("engine-state-%%%%%%%%");
    boost::filesystem::create_directories(home);
    vimo::os::setenv("HOME", home.string(), true);
    vimo::os::unsetenv("XDG_DATA_HOME");
    vimo::os::unsetenv("XDG_CONFIG_HOME");
    vimo::os::setenv("TOLVANE_NOTIFICATIONS", "0", true);
    // Server requests fail at once: the service refuses every request.
    service = std::make_unique<RefusingService>();
    vimo::os::setenv("TOLVANE_API_SCHEME", "http", true);
    vimo::os::setenv("TOLVANE_API_PORT", std::to_string(service->port), true);
  }

  /// Makes `state` signed in as "me" on a device of its own, with the users
  /// "me", "bob" and "carol" known and an empty synchronisation result.
  static void sign_in(engine::State& state, const std::string& user = "me") {
    auto self = std::make_unique<server::Self>();
    self->id = user;
    self->name = "Me";
    state.session = std::move(self);
    state.current_device_record = std::make_unique<server::Device>();
    state.current_device_record->id = vimo::UUID::random();
    state.client.logged_in = true;
    state.sync_result = std::make_unique<server::AccountSnapshot>();
    for (const char* key : {"me", "bob", "carol"})
      state.store_user(server::User(key, key, std::string(key) + "@x", "ok", {}, ""), false, false);
  }
  /// Opens the account `login` at the service `state` speaks to and signs
  /// `state` in to it, as the login does.
  static void sign_up(engine::State& state, const std::string& login) {
    state.client.create_account(login, "Ada", "correct horse", boost::none);
    server::Session session =
        state.client.login(login, "correct horse", vimo::UUID(state.device_id), std::string("a"),
                           boost::none, std::string("c"), boost::none, boost::none);
    state.session = std::make_unique<server::Self>(session.self);
    state.current_device_record = std::make_unique<server::Device>(session.device);
    state.sync_result = std::make_unique<server::AccountSnapshot>();
  }
  void TearDown() override {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(home, ignored);
    service.reset();
  }

  /// Runs `body` in a coroutine with a fresh State; the State is destroyed
  /// in the coroutine afterwards.
  void with_state(const std::function<void(engine::State&)>& body) {
    engine::Configuration config(true, true, 0, boost::none, boost::none, boost::none);
    sched::Scheduler scheduler;
    sched::Thread main(
        scheduler, "test",
        [&] {
          auto state = std::make_unique<engine::State>(config);
          body(*state);
          state.reset();
        },
        false);
    scheduler.run();
  }

  boost::filesystem::path home;
  std::unique_ptr<RefusingService> service;
};

}  // namespace engine_test
