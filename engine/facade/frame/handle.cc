// Creating and destroying the engine handle.
#include <atomic>
#include <mutex>
#include <thread>

#include "engine/config/configuration.hh"
#include "engine/facade/api.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/refusals.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/person_reasons.hh"
#include "engine/run/engine.hh"
#include "engine/run/home_lock.hh"
#include "engine/texts.hh"
#include "net/procedures/peer_procedures.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.facade.handle");

namespace engine {
namespace api {

namespace {

// The one engine of the process; creation and destruction take the lock.
std::mutex engine_mutex;
Engine* the_engine = nullptr;

}  // namespace

Engine* create_engine(bool family_default, const Text& download_directory,
                      const Text& home_directory, const Text& data_directory, bool option_default,
                      std::int64_t option_value) {
  std::lock_guard<std::mutex> lock(engine_mutex);
  if (the_engine) {
    VIMO_ERROR(texts::second_engine);
    detail::creation_refused(texts::second_engine);
    return nullptr;
  }
  try {
    the_engine = new Engine(family_default, download_directory, home_directory, data_directory,
                            option_default, option_value);
    detail::creation_refused("");
    return the_engine;
  } catch (const std::exception& e) {
    VIMO_ERROR(texts::create_failed, e.what());
    detail::creation_refused(reason_for_person());
  } catch (...) {
    VIMO_ERROR(texts::create_failed_unknown);
    detail::creation_refused(reason_for_person());
  }
  return nullptr;
}

Text resolved_home_directory() {
  try {
    return resolve_home_directory(boost::none);
  } catch (const std::exception& e) {
    VIMO_ERROR("cannot use the engine's home directory: %s", e.what());
  }
  return {};
}

bool home_in_use(const Text& home) {
  if (home.empty()) return false;
  try {
    HomeLock probe(home);
    return false;
  } catch (const ConfigurationError& refusal) {
    VIMO_LOG(2, "the home directory is held: %s", refusal.what());
    return true;
  }
}

void destroy_engine(Engine* engine) {
  if (engine == nullptr) {
    VIMO_ERROR(texts::destroy_refused, texts::null_handle);
    return;
  }
  // The engine thread cannot join itself (and must not wait for the lock
  // a destruction in progress holds).
  if (std::this_thread::get_id() == engine->thread.get_id()) {
    VIMO_ERROR(texts::destroy_refused, texts::destroy_on_engine_thread);
    return;
  }
  std::lock_guard<std::mutex> lock(engine_mutex);
  if (engine != the_engine) {
    VIMO_ERROR(texts::destroy_refused, texts::not_the_engine);
    return;
  }
  // Scoped connections of the interface end before anything of the engine
  // goes; they are dropped on the engine thread, where they fire.
  try {
    if (!engine->scheduler.done() && !engine->scheduler.stopping())
      engine->scheduler.mt_run("facade disconnect",
                               [engine] { engine->interface_connections.drop(); });
  } catch (...) {
    VIMO_ERROR("dropping the interface's connections failed: %s", vimo::exception_string());
  }
  engine->interface_connections.forget();
  detail::forget_refusals();
  // The engine's own shutdown destroys the State and joins the thread; the
  // destructor joins even when a step of it throws.
  try {
    engine->shutdown();
  } catch (...) {
    VIMO_ERROR("engine shutdown failed: %s", vimo::exception_string());
  }
  // What the State's teardown queued for the interface dies with the engine
  // without running: its handlers hold the interface that made this engine.
  engine->interface_events.clear();
  delete engine;
  the_engine = nullptr;
  VIMO_LOG(1, texts::engine_destroyed);
}

Engine* current_engine() {
  std::lock_guard<std::mutex> lock(engine_mutex);
  return the_engine;
}

std::int32_t set_failure_callback(Engine* engine, const std::function<void()>& callback) {
  return run_named(engine, "set failure callback", [engine, callback](State&) {
    engine->on_failure = callback;
    return status::ok;
  });
}

Text web_sign_in_argument() { return texts::web_sign_in_argument; }

vimo::Version own_version() { return net::PeerProcedures::own_version(); }

}  // namespace api
}  // namespace engine
