#include "sched/core/background.hh"

#include <ostream>

#include "sched/core/scheduler.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.background");

namespace sched {

BackgroundOperation::BackgroundOperation(const std::function<void()>& action)
    : action_(action), shared_(std::make_shared<Shared>()) {
  shared_->operation = this;
}

BackgroundOperation::~BackgroundOperation() {
  shared_->operation = nullptr;
  shared_->completed = true;
}

void BackgroundOperation::print(std::ostream& out) const {
  out << "background operation " << static_cast<const void*>(this);
}

void BackgroundOperation::_start() {
  Scheduler& s = scheduler();
  std::shared_ptr<Shared> shared = shared_;
  std::function<void()> action = action_;
  // The job owns its copies and a share of the pool, never the scheduler:
  // it may outlive it (a blocking call nobody waits for any more), and its
  // completion then never runs.
  std::shared_ptr<BackgroundPool> pool = s.background_pool();
  s.post_background([shared, action, pool, &s] {
    VIMO_LOG(2, "background job starts");
    std::exception_ptr error;
    try {
      action();
      VIMO_LOG(2, "background job ends");
    } catch (...) {
      error = std::current_exception();
      VIMO_LOG(2, "background job failed: %s", vimo::exception_string(error));
    }
    pool->complete([shared, error, &s] {
      // The pool thread is free only now that its job has returned.
      s.background_job_done();
      if (shared->completed) return;
      shared->completed = true;
      BackgroundOperation* operation = shared->operation;
      if (operation == nullptr) return;
      VIMO_LOG(2, "%s completed", *operation);
      if (error) operation->raise(error);
      operation->done();
    });
  });
}

void BackgroundOperation::_abort() {
  VIMO_LOG(2, "%s abandoned on %s", *this, scheduler());
  shared_->completed = true;
  shared_->operation = nullptr;
  wake_all();
}

void background(const std::function<void()>& action) {
  VIMO_ASSERT(current_scheduler() != nullptr);
  BackgroundOperation operation(action);
  operation.run();
}

}  // namespace sched
