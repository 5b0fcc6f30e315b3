#pragma once
// Execution contexts: the flow of control each coroutine runs on, and the
// factory every scheduler uses to make them.

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "sched/core/detail/fiber.hh"

namespace sched {

/// ExceptionState is the language runtime's per-thread exception record
/// (caught-exception chain and uncaught count), kept per context and swapped
/// in and out at every switch so each coroutine has its own.
struct ExceptionState {
  void* caught = nullptr;
  unsigned int uncaught = 0;
};

/// ExecutionContext is a flow of control that can be stepped into and that
/// yields back to whoever stepped into it.
class ExecutionContext {
 public:
  enum class Status { done = 0, running = 1, starting = 2, waiting = 3 };

  ExecutionContext(const std::string& name, std::function<void()> action);
  ExecutionContext(const ExecutionContext&) = delete;
  ExecutionContext& operator=(const ExecutionContext&) = delete;
  virtual ~ExecutionContext();

  /// Runs the context until it yields or its action ends. Scheduler thread.
  virtual void step() = 0;
  /// From inside the running context: returns to the one that stepped in;
  /// comes back when stepped again.
  virtual void yield() = 0;

  const std::string& name() const { return name_; }
  Status status() const { return status_; }
  void set_status(Status status) { status_ = status; }
  /// Whether an exception was propagating when it last switched away.
  bool unwinding() const { return unwinding_; }
  /// The exception being handled when it last yielded; empty when none.
  const std::exception_ptr& handled() const { return handled_; }
  ExceptionState& exception_state() { return exception_state_; }

 protected:
  std::function<void()> action_;
  std::string name_;
  Status status_ = Status::starting;
  bool unwinding_ = false;
  std::exception_ptr handled_;
  ExceptionState exception_state_;
};

const char* to_string(ExecutionContext::Status status);

class FiberContextFactory;

/// FiberExecutionContext is an execution context on a fiber of its own.
class FiberExecutionContext : public ExecutionContext {
 public:
  FiberExecutionContext(FiberContextFactory& factory, const std::string& name,
                        std::function<void()> action, bool root = false);
  ~FiberExecutionContext() override;

  void step() override;
  void yield() override;

  bool root() const { return root_; }
  FiberExecutionContext* caller() const { return caller_; }
  /// Bytes of stack left at the calling point; only meaningful from inside.
  std::ptrdiff_t stack_free() const;

 private:
  static void fiber_main(void* context);
  friend class FiberContextFactory;

  FiberContextFactory& factory_;
  detail::FiberPointer fiber_;
  FiberExecutionContext* caller_ = nullptr;
  bool root_;
};

/// ContextFactory makes the contexts of new coroutines and knows which
/// context runs now.
class ContextFactory {
 public:
  virtual ~ContextFactory() = default;
  virtual std::unique_ptr<ExecutionContext> make_context(const std::string& name,
                                                         std::function<void()> action) = 0;
  virtual ExecutionContext* current() = 0;
};

/// FiberContextFactory makes fiber contexts; its root context stands for the
/// operating-system thread's own stack.
class FiberContextFactory : public ContextFactory {
 public:
  FiberContextFactory();
  ~FiberContextFactory() override;

  std::unique_ptr<ExecutionContext> make_context(const std::string& name,
                                                 std::function<void()> action) override;
  ExecutionContext* current() override { return current_; }
  FiberExecutionContext& root() { return *root_; }
  /// Stacks of finished contexts kept for the next ones to start.
  std::size_t cached_stacks() const { return stacks_->cached(); }

 private:
  friend class FiberExecutionContext;
  friend class Scheduler;
  // Before the root, which is made first thing and has no stack to cache.
  std::shared_ptr<detail::StackPool> stacks_;
  std::unique_ptr<FiberExecutionContext> root_;
  FiberExecutionContext* current_;
  // The runtime's exception record of the thread that last stepped out of
  // the root; valid while any other context runs.
  ExceptionState* globals_ = nullptr;
};

}  // namespace sched
