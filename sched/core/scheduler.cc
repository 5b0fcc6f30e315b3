#include "sched/core/scheduler.hh"

#include <csignal>
#include <iostream>
#include <sstream>

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include "sched/core/coroutine_log.hh"
#include "sched/core/operation.hh"
#include "sched/core/wait.hh"
#include "sched/limits.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.Scheduler");

namespace sched {

namespace {

const char* const signal_handler_name = "signal handler";
const char* const scheduler_closed = "the scheduler has stopped and takes no more coroutines";

// The registry of thread to scheduler: one slot per operating-system thread.
// Initial-exec: the lookup sits on every wait and must not go through
// __tls_get_addr.
thread_local Scheduler* registered __attribute__((tls_model("initial-exec"))) = nullptr;

// Sets the calling thread's entry for the life of the object.
class Registration {
 public:
  explicit Registration(Scheduler* scheduler) : previous_(registered) { registered = scheduler; }
  ~Registration() { registered = previous_; }

 private:
  Scheduler* previous_;
};

// Static initialisation: the logger learns about coroutines.
const bool log_registered = (register_coroutine_logging(), true);

}  // namespace

Scheduler* current_scheduler() { return registered; }

void set_current_scheduler(Scheduler* scheduler) { registered = scheduler; }

Scheduler& scheduler() {
  Scheduler* s = registered;
  VIMO_ASSERT(s != nullptr);
  return *s;
}

Scheduler::Scheduler()
    : work_(std::make_unique<
            boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
          io_service_.get_executor())),
      pool_(std::make_shared<BackgroundPool>(io_service_)),
      context_factory_(std::make_unique<FiberContextFactory>()) {
  (void)log_registered;
  // A peer that goes away must show up as a write error, not end the process.
  static std::once_flag sigpipe_ignored;
  std::call_once(sigpipe_ignored, [] { std::signal(SIGPIPE, SIG_IGN); });
}

Scheduler::~Scheduler() {
  // Coroutines that were made but never ran release their owners (a
  // cross-thread caller among them) instead of leaking.
  std::vector<Thread*> unstarted;
  {
    std::lock_guard<std::mutex> lock(starting_mutex_);
    closed_ = true;
    unstarted.swap(starting_);
    starting_pending_ = false;
  }
  {
    Registration registration(this);
    for (Thread* t : unstarted) release_unstarted(*t);
  }
  work_.reset();
  pool_->close();
  signal_sets_.clear();
}

void Scheduler::print(std::ostream& out) const {
  out << "Scheduler " << static_cast<const void*>(this);
}

void Scheduler::_rethrow(std::exception_ptr exception) { std::rethrow_exception(exception); }

void Scheduler::run() {
  {
    Registration registration(this);
    VIMO_LOG(2, "%s runs", *this);
  }
  thread_id_ = std::this_thread::get_id();
  while (step()) {
  }
  thread_id_ = std::thread::id();
  // A job still running is a blocking call nobody waits for any more (its
  // coroutine has ended): its thread is let go, and what it hands back is
  // dropped. The idle threads end now.
  if (const std::size_t let_go = pool_->close())
    VIMO_LOG(2, "%s ends with %s background jobs still running", *this, let_go);
  {
    Registration registration(this);
    signal_sets_.clear();
    work_.reset();
    // Completions still queued (cancelled timers, late background results)
    // run now; they find their coroutines gone and do nothing.
    io_service_.restart();
    io_service_.run();
  }
  // Stacks kept for coroutines to come: none come any more.
  context_factory_->stacks_->drain();
  done_ = true;
  {
    Registration registration(this);
    VIMO_LOG(2, "%s finished", *this);
  }
  VIMO_ASSERT(frozen_.empty());
  if (exception_) _rethrow(exception_);
}

bool Scheduler::admit_starting() {
  if (!starting_pending_.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(starting_mutex_);
  starting_pending_.store(false, std::memory_order_relaxed);
  for (Thread* t : starting_) {
    t->place = Thread::Place::running;
    running_.push_back(*t);
  }
  const bool admitted = !starting_.empty();
  starting_.clear();
  return admitted;
}

void Scheduler::store_exception(std::exception_ptr exception) {
  // The first failure is the one `run` reports; later ones are only logged.
  if (!exception_) exception_ = std::move(exception);
}

void Scheduler::handler_failed(const char* where) {
  std::exception_ptr error = std::current_exception();
  VIMO_WARNING("handler failed during %s: %s", where, vimo::exception_string(error));
  store_exception(error);
  terminate_all();
}

bool Scheduler::step() {
  Registration registration(this);
  admit_starting();
  pass_.splice(pass_.end(), running_);
  VIMO_LOG(2, "pass");
  while (!pass_.empty()) {
    Thread& t = pass_.front();
    pass_.pop_front();
    running_.push_back(t);
    VIMO_LOG(2, "step %s", t);
    step_thread(t);
    ++steps_since_poll_;
  }
  // Polling takes the service's lock (and, once timers or sockets exist, a
  // system call), which would cost more than the switches of a short pass.
  // So passes that leave coroutines runnable share one poll among them;
  // completions still run within a bounded number of steps. The service is
  // never stopped while the loop runs (its work guard keeps it alive), so
  // it needs no restart here.
  if (running_.empty() || steps_since_poll_ >= limits::steps_between_polls) {
    steps_since_poll_ = 0;
    try {
      const std::size_t ran = io_service_.poll();
      VIMO_LOG(3, "%s handlers polled", ran);
    } catch (...) {
      handler_failed("poll");
    }
  }
  auto has_starting = [this] { return starting_pending_.load(std::memory_order_acquire); };
  if (running_.empty() && !has_starting()) {
    if (frozen_.empty()) {
      std::lock_guard<std::mutex> lock(starting_mutex_);
      if (starting_.empty()) {
        // Nothing can run any more; from here on registrations are refused
        // so no coroutine (nor a cross-thread caller) is left stranded.
        closed_ = true;
        VIMO_LOG(2, "no coroutine left");
        return false;
      }
      return true;
    }
    while (!terminate_pending_) {
      VIMO_LOG(2, "every coroutine waits");
      try {
        const std::size_t ran = io_service_.run_one();
        VIMO_LOG(3, "%s handlers run", ran);
      } catch (...) {
        // Handled like a failure during polling: stored, everything
        // terminated, the loop winds down normally.
        handler_failed("wait");
        break;
      }
      if (stopping_ || !running_.empty() || has_starting()) break;
    }
  }
  if (stopping_) {
    terminate_pending_ = false;
    terminate_all();
  }
  return true;
}

void Scheduler::step_thread(Thread& thread) {
  VIMO_ASSERT_MSG(thread.state() == Thread::State::running, "stepping %s: expected %s, got %s",
                  thread, to_string(Thread::State::running), to_string(thread.state()));
  Thread* previous = current_;
  current_ = &thread;
  try {
    thread.step();
    current_ = previous;
  } catch (...) {
    current_ = previous;
    std::exception_ptr error = std::current_exception();
    VIMO_WARNING("%s failed: %s", thread, vimo::exception_string(error));
    store_exception(error);
    terminate_all();
  }
  if (thread.state() == Thread::State::done) {
    VIMO_LOG(2, "%s released", thread);
    thread.run_hook.unlink();
    thread.place = Thread::Place::none;
    thread.release();
  }
}

void Scheduler::register_thread(Thread& thread) {
  std::lock_guard<std::mutex> lock(starting_mutex_);
  if (closed_) throw Exception(scheduler_closed);
  thread.place = Thread::Place::starting;
  starting_.push_back(&thread);
  starting_pending_.store(true, std::memory_order_release);
  // Wakes a loop that blocks in the I/O service.
  boost::asio::post(io_service_, [] {});
}

void Scheduler::_freeze(Thread& thread) {
  VIMO_ASSERT_MSG(
      thread.state() == Thread::State::running && thread.place == Thread::Place::running,
      "freezing %s while %s", thread, to_string(thread.state()));
  thread.run_hook.unlink();
  frozen_.push_back(thread);
  thread.place = Thread::Place::frozen;
  if (thread.signal_frozen_) (*thread.signal_frozen_)();
}

void Scheduler::_unfreeze(Thread& thread, const char* reason, const Waitable* by) {
  VIMO_ASSERT_MSG(thread.state() == Thread::State::frozen, "unfreezing %s while %s", thread,
                  to_string(thread.state()));
  thread.run_hook.unlink();
  running_.push_back(thread);
  thread.place = Thread::Place::running;
  if (thread.signal_unfrozen_)
    (*thread.signal_unfrozen_)(by != nullptr ? std::string(reason) + " by " + by->stringify()
                                             : std::string(reason));
}

void Scheduler::release_unstarted(Thread& thread) {
  VIMO_LOG(3, "%s terminated before it started", thread);
  thread.place = Thread::Place::none;
  thread.set_state(Thread::State::done);
  thread.wake_all();
  thread.release();
}

std::vector<Thread*> Scheduler::terminate_all() {
  VIMO_LOG(2, "terminating every coroutine");
  std::vector<Thread*> unstarted;
  {
    std::lock_guard<std::mutex> lock(starting_mutex_);
    unstarted.swap(starting_);
    starting_pending_ = false;
  }
  for (Thread* t : unstarted) release_unstarted(*t);
  std::vector<Thread*> targets;
  for (RunList* list : {&pass_, &running_, &frozen_})
    for (Thread& t : *list)
      if (&t != current_) targets.push_back(&t);
  for (Thread* t : targets) terminate_thread(*t);
  return targets;
}

void Scheduler::terminate_now() {
  std::vector<Thread*> targets = terminate_all();
  VIMO_ASSERT(current_ != nullptr);
  std::vector<Waitable*> waitables(targets.begin(), targets.end());
  current_->wait(waitables);
}

void Scheduler::terminate() {
  {
    std::ostringstream id;
    id << std::this_thread::get_id();
    VIMO_LOG(2, "%s terminated from thread %s", *this, id.str());
  }
  stopping_ = true;
  terminate_pending_ = true;
  boost::asio::post(io_service_, [] {});
}

bool Scheduler::terminate_thread(Thread& thread) {
  VIMO_LOG(2, "terminate %s", thread);
  if (&thread == current_) {
    VIMO_LOG(3, "%s terminates itself", thread);
    throw Terminate(thread.name());
  }
  bool unstarted = false;
  {
    std::lock_guard<std::mutex> lock(starting_mutex_);
    if (thread.place == Thread::Place::starting) {
      for (auto it = starting_.begin(); it != starting_.end(); ++it)
        if (*it == &thread) {
          starting_.erase(it);
          unstarted = true;
          break;
        }
    }
  }
  if (unstarted) {
    release_unstarted(thread);
    return true;
  }
  if (!thread.terminating()) {
    thread.set_terminating();
    thread.raise<Terminate>(thread.name());
    if (thread.state() == Thread::State::frozen) {
      thread._wait_abort("terminated");
      VIMO_ASSERT(thread.state() == Thread::State::running);
    }
  } else {
    VIMO_LOG(3, "%s is terminating already", thread);
  }
  return thread.done();
}

void Scheduler::terminate_thread(Thread& thread, bool suicide) {
  if (!suicide && &thread == current_) return;
  if (terminate_thread(thread)) return;
  try {
    VIMO_ASSERT(current_ != nullptr);
    current_->wait(thread);
  } catch (...) {
    VIMO_LOG(2, "waiting for the end of %s interrupted: %s", thread, vimo::exception_string());
    throw;
  }
}

Thread* Scheduler::run_background(const std::string& name, const std::function<void()>& action) {
  return new Thread(*this, name, action, true);
}

void Scheduler::run_later(const std::function<void()>& action, const std::string& name,
                          Duration delay) {
  new Thread(
      *this, name,
      [action, delay] {
        sched::sleep(delay);
        action();
      },
      true);
}

Thread* Scheduler::every(const std::function<void()>& action, const std::string& name,
                         Duration period, bool dispose) {
  return new Thread(
      *this, name,
      [action, period] {
        while (true) {
          sched::sleep(period);
          action();
        }
      },
      dispose);
}

namespace {

// Re-arms itself after every delivery; the pending wait owns it, so
// destroying the set (which completes the wait as aborted) ends it.
struct SignalWait {
  Scheduler* scheduler;
  boost::asio::signal_set* set;
  std::function<void()> handler;

  void operator()(const boost::system::error_code& error, int) {
    if (error == boost::asio::error::operation_aborted) return;
    new Thread(*scheduler, signal_handler_name, handler, true);
    set->async_wait(*this);
  }
};

}  // namespace

void Scheduler::signal_handle(int number, const std::function<void()>& handler) {
  VIMO_LOG(1, "handling signal %s", number);
  signal_sets_.push_back(std::make_unique<boost::asio::signal_set>(io_service_, number));
  boost::asio::signal_set* set = signal_sets_.back().get();
  set->async_wait(SignalWait{this, set, handler});
}

void Scheduler::dump(std::ostream& out) const {
  out << "Threads:" << std::endl;
  for (const RunList* list : {&pass_, &running_, &frozen_})
    for (const Thread& t : *list) {
      out << "  - ";
      t.dump(out);
      out << std::endl;
    }
}

void Scheduler::dump() const { dump(std::cerr); }

void Scheduler::mt_run_check() {
  const std::thread::id own_id = thread_id_.load();
  std::ostringstream caller, own;
  caller << std::this_thread::get_id();
  own << own_id;
  VIMO_ASSERT_MSG(own_id != std::this_thread::get_id(),
                  "mt_run from the scheduler's own thread (%s == %s) would never return",
                  caller.str(), own.str());
  if (stopping_ || done_) throw Exception(detail::stopped_before_run);
}

void Scheduler::set_background_pool_limit(std::size_t threads) {
  VIMO_ASSERT(threads >= 1);
  background_pool_limit_ = threads;
}

void Scheduler::post_background(std::function<void()> job) {
  if (idle_pool_threads > 0) {
    --idle_pool_threads;
  } else if (pool_->size() < background_pool_limit_) {
    VIMO_LOG(3, "%s adds background thread %s", *this, pool_->size() + 1);
    BackgroundPool::add_thread(pool_);
  } else {
    ++queued_background_jobs_;
    VIMO_LOG(3, "%s queues a background job behind %s busy threads (%s queued)", *this,
             pool_->size(), queued_background_jobs_);
  }
  pool_->post(std::move(job));
}

void Scheduler::background_job_done() {
  if (queued_background_jobs_ > 0)
    --queued_background_jobs_;
  else
    ++idle_pool_threads;
}

}  // namespace sched
