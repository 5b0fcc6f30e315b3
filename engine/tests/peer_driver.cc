// A small program that runs one engine for the peer-transfer tests: it
// reads one command per line on standard input and answers each with one
// line on standard output.
//
//     peer_driver DOWNLOAD_DIRECTORY
//
//   login EMAIL PASSWORD        -> ok | error TEXT
//   send USER PATH...           -> id N
//   incoming SECONDS [AFTER]    -> id N (the first received one past AFTER)
//   accept N | cancel N | pause N | resume N -> ok | error TEXT
//   status N                    -> status S progress P
//   wait N STATUS SECONDS       -> ok | timeout status S
//   quit                        -> ok, then the engine stops
//
// `incoming` and `wait` look again each time the engine queues a
// transaction record for the interface (its wake), as the desktop client's
// hub does, rather than on a clock.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/machine/peer/peer_receive_machine.hh"
#include "engine/records.hh"
#include "engine/run/engine.hh"
#include "engine/state/state.hh"
#include "engine/transactions/transaction.hh"
#include "vimo/core/exception.hh"

namespace {

/// The engine's wakes: the engine thread sets the flag each time records
/// start to wait for the interface; the command thread, which plays the
/// interface here, takes the records and looks again.
class Wakes {
 public:
  explicit Wakes(engine::Engine& engine) : engine_(engine), flag_(std::make_shared<Flag>()) {
    engine.scheduler.mt_run("wakes", [this] {
      engine_.state->add_callback<engine::PeerTransaction>([](const engine::PeerTransaction&) {});
      // The flag is shared: the engine may still wake while it stops.
      engine_.state->set_wake([flag = flag_] {
        std::lock_guard<std::mutex> lock(flag->mutex);
        flag->woken = true;
        flag->changed.notify_one();
      });
    });
  }

  /// Runs `check` on the engine thread, at once and after each wake, until
  /// it says it is done or `seconds` passed; returns its last answer.
  std::string until(int seconds,
                    const std::function<std::pair<bool, std::string>(engine::State&)>& check) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(flag_->mutex);
        flag_->woken = false;
      }
      // Emptied before looking, so that a record queued after the look
      // wakes this thread again.
      engine_.state->run_deliveries();
      auto answer = engine_.scheduler.mt_run("check", [&] { return check(*engine_.state); });
      if (answer.first) return answer.second;
      if (std::chrono::steady_clock::now() >= end) return answer.second;
      // A look at least every second, for the changes that queue no
      // record (a transaction merged from the service's list).
      std::unique_lock<std::mutex> lock(flag_->mutex);
      flag_->changed.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + look_),
                                [this] { return flag_->woken; });
    }
  }

 private:
  struct Flag {
    std::mutex mutex;
    std::condition_variable changed;
    bool woken = false;
  };
  static constexpr std::chrono::seconds look_{1};
  engine::Engine& engine_;
  std::shared_ptr<Flag> flag_;
};

engine::Transaction* find(engine::State& state, std::uint32_t id) {
  auto it = state.transactions.find(id);
  return it == state.transactions.end() ? nullptr : it->second.get();
}

/// The first received transaction past `after`.
std::pair<bool, std::string> incoming(engine::State& state, std::uint32_t after) {
  for (auto& entry : state.transactions)
    if (entry.first > after &&
        dynamic_cast<engine::machine::PeerReceiveMachine*>(entry.second->transfer_machine.get()))
      return {true, "id " + std::to_string(entry.first)};
  return {false, "timeout"};
}

std::pair<bool, std::string> reached(engine::State& state, std::uint32_t id, int status) {
  engine::Transaction* t = find(state, id);
  if (!t) return {true, "error gone"};
  if (t->status == status) return {true, "ok"};
  return {false, "timeout status " + std::to_string(t->status)};
}

/// Answers the commands that wait for the engine.
std::string wait_command(Wakes& wakes, const std::string& line) {
  std::istringstream in(line);
  std::string op;
  in >> op;
  if (op == "incoming") {
    int seconds = 0;
    std::uint32_t after = 0;
    in >> seconds >> after;
    return wakes.until(seconds, [after](engine::State& state) { return incoming(state, after); });
  }
  std::uint32_t id = 0;
  int status = 0, seconds = 0;
  in >> id >> status >> seconds;
  return wakes.until(seconds,
                     [id, status](engine::State& state) { return reached(state, id, status); });
}

std::string run(engine::State& state, const std::string& line) {
  std::istringstream in(line);
  std::string op;
  in >> op;
  if (op == "login") {
    std::string email, password;
    in >> email >> password;
    state.sign_in(email, password, sched::duration_seconds(60), boost::none, boost::none,
                  boost::none, boost::none, boost::none);
    return "ok";
  }
  if (op == "send") {
    std::string user, path;
    in >> user;
    engine::Transaction::Files files;
    while (in >> path) files.push_back(path);
    return "id " + std::to_string(state.send_files(user, files, "").id);
  }
  std::uint32_t id = 0;
  in >> id;
  engine::Transaction* t = find(state, id);
  if (!t) return "error no transaction " + std::to_string(id);
  if (op == "accept") {
    t->accept();
  } else if (op == "cancel") {
    t->cancel(true);
  } else if (op == "pause") {
    state.signal_transaction(id, true);
  } else if (op == "resume") {
    state.signal_transaction(id, false);
  } else if (op == "status") {
    return "status " + std::to_string(t->status) + " progress " +
           std::to_string(t->transfer_machine ? t->transfer_machine->progress() : 0.0f);
  } else {
    return "error unknown command " + op;
  }
  return "ok";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string download = argc > 1 ? argv[1] : "";
  try {
    engine::Engine engine(true, download, "", "", true, 0);
    Wakes wakes(engine);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "quit") break;
      std::string answer;
      try {
        if (line.rfind("incoming", 0) == 0 || line.rfind("wait", 0) == 0)
          answer = wait_command(wakes, line);
        else
          answer = engine.scheduler.mt_run("command", [&] { return run(*engine.state, line); });
      } catch (...) {
        answer = "error " + vimo::exception_string();
      }
      for (char& c : answer)
        if (c == '\n') c = ' ';
      std::cout << answer << std::endl;
    }
    engine.shutdown();
    std::cout << "ok" << std::endl;
    return 0;
  } catch (...) {
    std::cout << "error " << vimo::exception_string() << std::endl;
    return 2;
  }
}
