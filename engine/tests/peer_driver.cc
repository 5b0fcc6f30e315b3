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
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.hh"
#include "engine/machine/peer/peer_receive_machine.hh"
#include "engine/state/state.hh"
#include "engine/transactions/transaction.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "vimo/exception.hh"

namespace {

engine::Transaction* find(engine::State& state, std::uint32_t id) {
  auto it = state.transactions.find(id);
  return it == state.transactions.end() ? nullptr : it->second.get();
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
  if (op == "incoming") {
    int seconds = 0;
    std::uint32_t after = 0;
    in >> seconds >> after;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      for (auto& entry : state.transactions)
        if (entry.first > after && dynamic_cast<engine::machine::PeerReceiveMachine*>(
                                       entry.second->transfer_machine.get()))
          return "id " + std::to_string(entry.first);
      sched::sleep(sched::duration_milliseconds(50));
    }
    return "timeout";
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
  } else if (op == "wait") {
    int status = 0, seconds = 0;
    in >> status >> seconds;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (t->status != status) {
      if (std::chrono::steady_clock::now() > end)
        return "timeout status " + std::to_string(t->status);
      sched::sleep(sched::duration_milliseconds(50));
      t = find(state, id);
      if (!t) return "error gone";
    }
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
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "quit") break;
      std::string answer;
      try {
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
