#pragma once
// Coroutines.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/container/small_vector.hpp>
#include <boost/intrusive/list_hook.hpp>
#include <boost/signals2/signal.hpp>

#include "sched/core/execution_context.hh"
#include "sched/core/waitable.hh"
#include "sched/duration.hh"
#include "vimo/core/backtrace.hh"

namespace sched {

class Scheduler;

/// Thread is a coroutine: a named action on its own execution context under
/// one scheduler, on that scheduler's thread. It gives up control only where
/// it waits. A coroutine is a waitable: waiting on it waits for its end.
///
/// Ownership: made with `dispose` false it belongs to its creator, who
/// deletes it once done; with `dispose` true it deletes itself when done;
/// made by `create` it keeps itself alive until done.
///
///     sched::Thread worker(scheduler, "worker", [] { sched::sleep(d); }, false);
///     scheduler.run();   // runs it; `worker` is done afterwards
class Thread : public Waitable {
 public:
  using Action = std::function<void()>;
  enum class State { done = 0, running = 1, frozen = 2 };

  /// Registers the coroutine with `scheduler`, which starts it in a later
  /// pass. Callable from any thread; never runs the action.
  Thread(Scheduler& scheduler, const std::string& name, const Action& action, bool dispose = false);
  /// The same on the calling thread's scheduler, which must exist.
  Thread(const std::string& name, const Action& action, bool dispose = false);
  ~Thread() override;

  /// A shared coroutine that holds itself until it is done.
  static std::shared_ptr<Thread> create(Scheduler& scheduler, const std::string& name,
                                        const Action& action);
  static std::shared_ptr<Thread> create(const std::string& name, const Action& action);

  std::string name() const { return context_->name(); }
  Scheduler& scheduler() const { return *scheduler_; }
  State state() const { return state_; }
  bool done() const { return state_ == State::done; }
  bool terminating() const { return terminating_; }
  const std::exception_ptr& exception() const { return exception_; }
  const vimo::Backtrace& backtrace() const { return backtrace_; }
  ExecutionContext& context() { return *context_; }

  /// Emitted first thing in the destructor.
  boost::signals2::signal<void()>& signal_destructed();
  /// Emitted once when the scheduler releases the finished coroutine.
  boost::signals2::signal<void()>& signal_released();
  /// Emitted when the coroutine blocks.
  boost::signals2::signal<void()>& signal_frozen();
  /// Emitted with the reason when the coroutine is woken.
  boost::signals2::signal<void(const std::string&)>& signal_unfrozen();

  void print(std::ostream& out) const override;
  /// One line for the scheduler's listing.
  void dump(std::ostream& out) const;

  // Waiting: only the running coroutine calls these on itself.
  /// Waits until every one of `waitables` has woken it (all-of). Suspends.
  /// False only when `timeout` expired first (then no waitable still lists
  /// it). Rethrows an error handed over by a waitable, a stored exception or
  /// the termination, after running a pending injection.
  bool wait(const std::vector<Waitable*>& waitables, OptionalDuration timeout = OptionalDuration());
  bool wait(Waitable& waitable, OptionalDuration timeout = OptionalDuration());
  bool wait(Waitable* const* waitables, std::size_t count, OptionalDuration timeout);
  /// Gives control back for one pass without blocking.
  void yield();
  /// Suspends for `duration`.
  void sleep(const Duration& duration);

  // Control from other coroutines of the same scheduler.
  /// Asks the scheduler to terminate this coroutine; returns at once (throws
  /// `Terminate` right away when the coroutine terminates itself).
  void terminate();
  /// Terminates and waits for the end; `suicide` allows terminating oneself.
  void terminate_now(bool suicide = false);
  /// Stores `exception` to be thrown inside the coroutine when it next
  /// resumes, replacing an earlier one. Does not wake it.
  void raise(const std::exception_ptr& exception);
  template <class E, class... Args>
  void raise(Args&&... args) {
    raise(std::make_exception_ptr(E(std::forward<Args>(args)...)));
  }
  /// Stores `action` to run inside the coroutine when it next resumes.
  void inject(const std::function<void()>& action);

  // For the scheduler.
  void step();
  virtual void release();
  void _wait_abort(const char* reason);
  void set_state(State state) { state_ = state; }
  void set_terminating() { terminating_ = true; }
  // For waitables.
  void _wake(Waitable& waitable);

  bool _wait(Thread& thread) override;

  /// Membership in one of the scheduler's run lists.
  boost::intrusive::list_member_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>>
      run_hook;
  enum class Place { none, starting, running, frozen };
  Place place = Place::none;

 protected:
  /// Runs the action inside the coroutine and catches what it throws.
  virtual void body(const Action& action);

 private:
  struct Deferred {};
  Thread(Deferred, Scheduler& scheduler, const std::string& name, const Action& action);
  void freeze();
  void resumed();
  bool ends_unstarted();
  void on_timeout(const char* what);

  std::shared_ptr<Thread> self_;
  bool dispose_;
  std::unique_ptr<boost::signals2::signal<void()>> signal_destructed_;
  std::unique_ptr<boost::signals2::signal<void()>> signal_released_;
  std::unique_ptr<boost::signals2::signal<void()>> signal_frozen_;
  std::unique_ptr<boost::signals2::signal<void(const std::string&)>> signal_unfrozen_;
  State state_ = State::running;
  std::function<void()> injection_;
  std::exception_ptr pending_;
  vimo::Backtrace backtrace_;
  std::exception_ptr exception_;
  boost::container::small_vector<Waitable*, 2> waited_;
  bool timed_out_ = false;
  // Timed waits: made on first use. The serial tells a stale expiry (of an
  // earlier wait, or of a coroutine that is gone) from the current one.
  std::unique_ptr<boost::asio::steady_timer> timer_;
  std::shared_ptr<std::uint64_t> wait_serial_;
  std::unique_ptr<ExecutionContext> context_;
  Scheduler* scheduler_;
  bool terminating_ = false;

  friend class Scheduler;
};

const char* to_string(Thread::State state);

}  // namespace sched
