#include "engine/run/engine.hh"

#include "engine/limits.hh"
#include "engine/log_printers.hh"
#include "sched/core/wait.hh"
#include "sched/duration.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.Engine");

namespace engine {

namespace {

boost::optional<std::string> present(const std::string& text) { return text; }

}  // namespace

Engine::Engine(bool family_default, const std::string& download_directory,
               const std::string& home_directory, const std::string& data_directory,
               bool option_default, std::int64_t option_value)
    : home_lock(resolve_home_directory(present(home_directory))),
      configuration(family_default, option_default, option_value, present(download_directory),
                    present(home_directory), present(data_directory)),
      keep_alive_thread(std::make_unique<sched::Thread>(
          scheduler, "engine keepalive", [this] { keep_alive(); }, false)),
      thread([this] { thread_main(); }) {
  try {
    scheduler.mt_run("engine init", [this] { create_state(); });
  } catch (...) {
    stop_thread();
    throw;
  }
}

Engine::~Engine() {
  try {
    shutdown();
  } catch (...) {
    VIMO_ERROR("engine shutdown failed: %s", vimo::exception_string());
    if (thread.joinable()) thread.join();
  }
}

void Engine::shutdown() {
  if (!thread.joinable()) return;
  if (!scheduler.done() && !scheduler.stopping()) {
    try {
      scheduler.mt_run("engine state end", [this] {
        // What the interface left running works on the State: it ends first;
        // a sign-out its caller stopped waiting for finishes its work.
        interface_actions.wait_lasting();
        interface_actions.end_all();
        std::unique_ptr<State> old = std::move(state);
        old.reset();
      });
    } catch (...) {
      VIMO_ERROR("destroying the state failed: %s", vimo::exception_string());
    }
  }
  stop_thread();
  VIMO_LOG(1, "%s stopped", log_name(*this));
}

void Engine::stop_thread() {
  if (!scheduler.done() && !scheduler.stopping()) {
    try {
      scheduler.mt_run("engine stop", [this] { scheduler.terminate_now(); });
    } catch (...) {
      VIMO_ERROR("stopping the engine thread failed: %s", vimo::exception_string());
      scheduler.terminate();
    }
  }
  if (thread.joinable()) thread.join();
}

void Engine::create_state() {
  VIMO_LOG(2, "%s: building the state from %s", log_name(*this), configuration);
  Configuration copy = configuration;
  auto fresh = std::make_unique<State>(copy);
  std::swap(state, fresh);
}

void Engine::thread_main() {
  try {
    scheduler.run();
  } catch (...) {
    VIMO_ERROR("%s: the engine thread ended by %s", log_name(*this), vimo::exception_string());
    failure = std::current_exception();
    if (on_failure) on_failure();
  }
}

void Engine::keep_alive() {
  for (;;) sched::sleep(sched::Duration(limits::keep_alive_us));
}

std::string log_name(const Engine& engine) { return named_object(engine); }

}  // namespace engine
