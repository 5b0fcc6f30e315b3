// Starts an engine from the environment, prints what the process tests
// check, one "name=value" line each, and stops it again.
//
//     engine_probe [download-override]
//
// Exit status 0 when the engine ran, 2 when it refused to start.
#include <dirent.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <boost/uuid/uuid_io.hpp>

#include "engine/run/engine.hh"
#include "vimo/core/exception.hh"

namespace {

int listed_threads() {
  int n = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') ++n;
    ::closedir(dir);
  }
  return n;
}

// The threads of the process once the ended ones are gone. A thread that has
// been joined is still listed for a moment, while the kernel finishes its
// exit (seen under load); a thread that still runs stays listed, so the
// count waits, a few seconds at most, for the listing to settle.
int threads() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int n = listed_threads();
  while (n > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = listed_threads();
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::string download = argc > 1 ? argv[1] : "";
  try {
    engine::Engine engine(true, download, "", "", true, 0);
    const engine::Configuration& c = engine.configuration;
    std::cout << "home=" << c.home_directory << "\n"
              << "data=" << c.data_directory << "\n"
              << "download=" << c.download_directory << "\n"
              << "device=" << c.device_id << "\n"
              << "option=" << c.option_enabled << "\n"
              << "server=" << c.server_scheme << "://" << c.server_host << ":" << c.server_port
              << "\n"
              << "notifications=" << c.notifications_enabled << "\n"
              << "notification=" << c.notification_host << ":" << c.notification_port << "\n";
    engine.scheduler.mt_run("probe", [&] {
      engine::State& state = *engine.state;
      std::cout << "events_waiting=" << state.queue->waiting() << "\n"
                << "saved_option=" << state.settings.option_enabled << "\n"
                << "features=" << state.features.size() << "\n"
                << "channel_port=" << state.channel_port << "\n";
    });
    engine.shutdown();
    std::cout << "threads=" << threads() << std::endl;
    return 0;
  } catch (...) {
    std::cout << "error=" << vimo::exception_string() << "\n"
              << "threads=" << threads() << std::endl;
    return 2;
  }
}
