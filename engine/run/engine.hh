#pragma once
// engine/run/: the engine object that runs the State on an engine thread of
// its own, and the lock that keeps one engine per home folder.
//
// The engine object: configuration, scheduler, engine thread and State.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/config/configuration.hh"
#include "engine/limits.hh"
#include "engine/run/home_lock.hh"
#include "engine/run/interface_queue.hh"
#include "engine/state/state.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"

namespace engine {

/// Engine is the root of the engine half: it reads the configuration,
/// starts the engine thread running its scheduler and builds the State
/// there. Other threads reach the State only through `scheduler.mt_run`.
///
///     engine::Engine engine(true, download, "", "", true, 0);
///     engine.scheduler.mt_run("query", [&] { use(*engine.state); });
///     engine.shutdown();
class Engine {
 public:
  /// Locks the home folder, builds the configuration (directory overrides
  /// as given; empty means absent), starts the engine thread and builds the
  /// State on it. On failure raises (ConfigurationError when another engine
  /// holds the home folder) and leaves no thread, coroutine or State behind.
  Engine(bool family_default, const std::string& download_directory,
         const std::string& home_directory, const std::string& data_directory, bool option_default,
         std::int64_t option_value);
  /// Shuts down when `shutdown` was not called.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// Destroys the State on the engine thread, then ends every coroutine
  /// there and joins the engine thread. Blocks the calling thread; does
  /// nothing the second time.
  void shutdown();

  /// Taken before the configuration reads the device identity: one
  /// engine per home folder.
  HomeLock home_lock;
  Configuration configuration;
  /// The interface's waiting events and signal connections: this engine's
  /// alone, freed with it. Built before the engine thread starts and gone
  /// after it ended, so the State's teardown may still queue events.
  InterfaceQueue interface_events{limits::interface_events_max};
  InterfaceConnections interface_connections;
  /// Engine thread only; ended before the State goes.
  InterfaceActions interface_actions;
  /// Set once the interface is going: its calls fail at once from then on,
  /// so that its workers end without waiting on the engine. Any thread.
  std::atomic<bool> interface_closed{false};
  sched::Scheduler scheduler;
  std::unique_ptr<sched::Thread> keep_alive_thread;
  std::thread thread;
  std::unique_ptr<State> state;
  /// The exception that ended the scheduler loop, if one did.
  std::exception_ptr failure;
  /// Called on the engine thread after `failure` was set.
  std::function<void()> on_failure;

 private:
  void create_state();
  void thread_main();
  [[noreturn]] void keep_alive();
  void stop_thread();
};

}  // namespace engine
