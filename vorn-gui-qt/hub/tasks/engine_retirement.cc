#include "vorn-gui-qt/hub/tasks/engine_retirement.hh"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <QThread>

#include "engine/facade/api.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/tasks/avatar_fetches.hh"

VIMO_LOG_COMPONENT("vorn.EngineRetirement");

namespace vorn {

namespace {

// Whether a retirement runs, for the process: there is one engine at a
// time.
struct Running {
  std::mutex mutex;
  std::condition_variable ended;
  bool running = false;
};

Running& running() {
  static Running state;
  return state;
}

void retire(EngineRetirement::Leftovers& left) noexcept {
  try {
    for (QFuture<void>& task : left.tasks) task.waitForFinished();
    if (left.avatars) left.avatars->stop();
    left.avatars.reset();
    for (QThread* worker : left.workers) {
      worker->wait();
      delete worker;
    }
  } catch (...) {
    VIMO_ERROR("waiting for the hub's last work failed: %s", vimo::exception_string());
  }
  if (left.engine) engine::api::destroy_engine(left.engine);
  VIMO_LOG(1, "the engine the hub left behind has ended");
}

}  // namespace

void EngineRetirement::start(Leftovers leftovers) {
  Running& state = running();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.running = true;
  }
  VIMO_WARNING("the hub's work outlived its wait: the engine ends once it has ended");
  std::thread([left = std::move(leftovers)]() mutable {
    retire(left);
    Running& state = running();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.running = false;
    state.ended.notify_all();
  }).detach();
}

bool EngineRetirement::wait(QDeadlineTimer deadline) {
  Running& state = running();
  std::unique_lock<std::mutex> lock(state.mutex);
  if (deadline.isForever()) {
    state.ended.wait(lock, [&] { return !state.running; });
    return true;
  }
  return state.ended.wait_for(lock, std::chrono::milliseconds(deadline.remainingTime()),
                              [&] { return !state.running; });
}

}  // namespace vorn
