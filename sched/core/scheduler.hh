#pragma once
// The coroutine scheduler of one operating-system thread.

#include <atomic>
#include <exception>
#include <functional>
#include <iosfwd>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/intrusive/list.hpp>

#include "sched/core/detail/cross_call.hh"
#include "sched/core/execution_context.hh"
#include "sched/core/pool.hh"
#include "sched/core/thread.hh"
#include "sched/duration.hh"
#include "sched/exceptions.hh"
#include "sched/limits.hh"
#include "vimo/core/printable.hh"

namespace sched {

/// Scheduler runs cooperative coroutines on the thread that calls `run`:
/// it steps every runnable coroutine once per pass, runs its I/O service's
/// completions between passes, and blocks in the I/O service when every
/// coroutine waits. The first exception that escapes a coroutine stops all
/// the others and is rethrown by `run`.
///
///     sched::Scheduler scheduler;
///     new sched::Thread(scheduler, "main", [] { ... }, true);
///     scheduler.run();
///
/// Thread rules: everything is for the thread inside `run`, except the
/// constructor and destructor (owner's thread), `mt_run` and `terminate`
/// (any other thread) and making coroutines (any thread).
class Scheduler : public vimo::Printable {
 public:
  Scheduler();
  ~Scheduler() override;

  void print(std::ostream& out) const override;

  /// Runs the loop on the calling thread until no coroutine is left, then
  /// rethrows the first exception that escaped a coroutine or a handler.
  void run();

  /// The coroutine being stepped; null between coroutines.
  Thread* current() const { return current_; }
  /// The I/O service for timers, sockets and completions of this scheduler.
  boost::asio::io_context& io_service() { return io_service_; }
  ContextFactory& context_factory() { return *context_factory_; }
  std::size_t background_pool_size() const { return pool_->size(); }
  /// Most pool threads this scheduler starts (at least 1; default
  /// limits::background_threads); jobs beyond them wait in a queue, so a
  /// job must never wait for another background job. Lowering it stops no
  /// running thread. Scheduler thread, or before `run`.
  void set_background_pool_limit(std::size_t threads);
  std::size_t background_pool_limit() const { return background_pool_limit_; }
  /// Set once `run` has finished. Any thread.
  bool done() const { return done_.load(); }
  bool stopping() const { return stopping_.load(); }

  /// From another thread: runs `action` as a coroutine named `name` and
  /// blocks until it has ended; returns its result or rethrows its
  /// exception (the same object). Fails with `sched::Exception` instead of
  /// blocking when the scheduler is stopping or stopped before the action
  /// ran; an assertion refuses a call from the scheduler's own thread.
  template <class F>
  auto mt_run(const std::string& name, F action) -> std::invoke_result_t<F&>;
  /// `mt_run` whose caller waits at most until `deadline`, however busy the
  /// scheduler's thread is, and then raises `CallTimeout`: an action that
  /// had not started is taken back and never runs (nor does one that would
  /// start after the deadline); one that had started goes on without its
  /// caller, and its result is dropped. So the coroutine owns its copy of
  /// `action`, and `action` must own (not borrow) everything it uses.
  /// While a call taken back still waits for its turn, the thread is known
  /// to be busy: a new call raises `CallTimeout` (refused) at once.
  template <class F>
  auto mt_run_until(const std::string& name, Clock::time_point deadline, F action)
      -> std::invoke_result_t<F&>;

  /// Any thread: terminates every coroutine from the next pass on.
  void terminate();
  /// From a coroutine: terminates every other coroutine and waits for them.
  void terminate_now();
  /// Terminates `thread`; true when it has ended already. Throws
  /// `Terminate` at once when `thread` is the running coroutine.
  bool terminate_thread(Thread& thread);
  /// Terminates `thread` and waits for its end (suspends).
  void terminate_thread(Thread& thread, bool suicide);

  /// A new self-deleting coroutine.
  Thread* run_background(const std::string& name, const std::function<void()>& action);
  /// A self-deleting coroutine that runs `action` once after `delay`.
  void run_later(const std::function<void()>& action, const std::string& name, Duration delay);
  /// A coroutine that runs `action` after every `period`, forever.
  Thread* every(const std::function<void()>& action, const std::string& name, Duration period,
                bool dispose);
  /// Runs `handler` as a new coroutine each time the C signal `number`
  /// arrives, until the loop ends; the default action comes back then.
  void signal_handle(int number, const std::function<void()>& handler);

  void dump(std::ostream& out) const;
  void dump() const;

  // For coroutines and operations of this scheduler.
  void register_thread(Thread& thread);
  void _freeze(Thread& thread);
  void _unfreeze(Thread& thread, const char* reason, const Waitable* by);
  /// Pool threads free for a job; scheduler thread only.
  std::uint32_t idle_pool_threads = 0;
  /// Hands a job to the pool: to an idle thread, else to a new thread while
  /// the pool is below its ceiling, else to the queue that the next thread
  /// to finish its job takes from. Scheduler thread only.
  void post_background(std::function<void()> job);
  /// The pool, for a job to hand its completion back through
  /// (`BackgroundPool::complete`); a job keeps its share.
  const std::shared_ptr<BackgroundPool>& background_pool() const { return pool_; }
  /// Called by a job's completion on the scheduler thread: the thread that
  /// ran it takes a queued job or becomes idle.
  void background_job_done();
  /// The I/O service is polled at the end of this pass (timers, sockets
  /// and completions run then), not only after the usual count of steps:
  /// for a coroutine that gives way after a long step. Scheduler thread.
  void poll_after_pass() { steps_since_poll_ = limits::steps_between_polls; }

 protected:
  virtual void _rethrow(std::exception_ptr exception);

 private:
  using RunList = boost::intrusive::list<
      Thread, boost::intrusive::member_hook<Thread, decltype(Thread::run_hook), &Thread::run_hook>,
      boost::intrusive::constant_time_size<false>>;

  friend class Thread;

  bool step();
  void step_thread(Thread& thread);
  void handler_failed(const char* where);
  std::vector<Thread*> terminate_all();
  bool admit_starting();
  void release_unstarted(Thread& thread);
  void mt_run_check();
  template <class F>
  auto cross_call(const std::string& name, std::optional<Clock::time_point> deadline, F action)
      -> std::invoke_result_t<F&>;
  void store_exception(std::exception_ptr exception);

  std::atomic<bool> done_{false};
  std::atomic<bool> stopping_{false};
  // A request to end (terminate) that no pass has acted on yet: the loop
  // does not block while one is pending, since the handler posted to wake
  // it may already have run in the pass's own poll.
  std::atomic<bool> terminate_pending_{false};
  Thread* current_ = nullptr;
  std::vector<Thread*> starting_;
  bool closed_ = false;  // no more registrations; guarded by starting_mutex_
  mutable std::mutex starting_mutex_;
  RunList pass_;
  RunList running_;
  RunList frozen_;
  std::exception_ptr exception_;
  std::size_t background_pool_limit_ = limits::background_threads;
  // Jobs posted while every pool thread was busy and the pool was full.
  std::size_t queued_background_jobs_ = 0;
  std::vector<std::unique_ptr<boost::asio::signal_set>> signal_sets_;
  boost::asio::io_context io_service_;
  std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  // Shared with its threads: one still blocked in a job when the loop ends
  // is let go, not waited for.
  std::shared_ptr<BackgroundPool> pool_;
  std::unique_ptr<FiberContextFactory> context_factory_;
  std::atomic<std::thread::id> thread_id_{std::thread::id()};
  std::atomic<bool> starting_pending_{false};  // `starting_` is not empty
  // Cross-thread calls taken back by their callers whose coroutines have
  // not had their turn yet. Any thread.
  std::atomic<std::uint32_t> calls_taken_back_{0};
  // Coroutine steps since the I/O service was last polled; loop thread only.
  std::uint32_t steps_since_poll_ = 0;
};

/// The scheduler running on the calling thread, or null.
Scheduler* current_scheduler();
/// Registers `scheduler` (or none) for the calling thread.
void set_current_scheduler(Scheduler* scheduler);
/// The calling thread's scheduler; asserts that there is one.
Scheduler& scheduler();

template <class F>
auto Scheduler::mt_run(const std::string& name, F action) -> std::invoke_result_t<F&> {
  return cross_call(name, std::nullopt, std::move(action));
}

template <class F>
auto Scheduler::mt_run_until(const std::string& name, Clock::time_point deadline, F action)
    -> std::invoke_result_t<F&> {
  return cross_call(name, deadline, std::move(action));
}

template <class F>
auto Scheduler::cross_call(const std::string& name, std::optional<Clock::time_point> deadline,
                           F action) -> std::invoke_result_t<F&> {
  using T = std::invoke_result_t<F&>;
  using State = detail::CrossCallState;
  mt_run_check();
  const Clock::time_point began = Clock::now();
  if (deadline && calls_taken_back_.load() > 0)
    throw CallTimeout(name, Duration(0), CallTimeout::Kind::refused);
  auto call = std::make_shared<detail::CrossCall<T>>(deadline, calls_taken_back_);
  auto end = std::make_shared<detail::CrossCallEnd>(call);
  // The coroutine's own: what the caller holds may be gone by the time it
  // runs, when the caller stopped waiting. Shared, so that copies of the
  // coroutine's body do not copy the action.
  auto owned = std::make_shared<F>(std::move(action));
  Thread::Action body = [call, end, owned] {
    if (!call->start()) return;
    try {
      if constexpr (std::is_void<T>::value)
        (*owned)();
      else
        call->result.emplace((*owned)());
    } catch (...) {
      end->finish(std::current_exception());
      return;
    }
    end->finish(nullptr);
  };
  new Thread(*this, name, body, true);
  body = nullptr;
  end.reset();
  const State::Stage stage = call->wait();
  if (stage != State::Stage::finished)
    throw CallTimeout(name, std::chrono::duration_cast<Duration>(Clock::now() - began),
                      stage == State::Stage::running ? CallTimeout::Kind::unfinished
                                                     : CallTimeout::Kind::taken_back);
  if (std::exception_ptr error = call->error()) std::rethrow_exception(error);
  if constexpr (!std::is_void<T>::value) return std::move(*call->result);
}

}  // namespace sched
