/*
 * Gives each coroutine a stack of its own and moves control between the stacks. A step enters a
 * context from the one in factory_.current_; a yield, or the end of the action in fiber_main, goes
 * back to the context that stepped in, so nested steps return in reverse order. Each switch first
 * updates caller_ and current_, then exchanges the runtime's exception record, then changes
 * stacks. The contexts of one factory share its current_ and globals_ without a lock, so one
 * thread at a time may drive them.
 */
#include "sched/core/execution_context.hh"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <typeinfo>

#include "sched/exceptions.hh"
#include "sched/limits.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/backtrace.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.ExecutionContext");

namespace sched {

namespace {

const char* const root_name = "<root>";

// The cast below and the copies made at each switch cover the whole record, so the sizes must
// agree. With 8-byte pointers that is 8 for the chain, 4 for the count and 4 of padding: 16.
static_assert(sizeof(ExceptionState) == 2 * sizeof(void*), "runtime exception record layout");

// The runtime's per-thread exception record of the calling thread.
inline ExceptionState* thread_exception_state() {
  return reinterpret_cast<ExceptionState*>(abi::__cxa_get_globals());
}

// Hands the runtime the exception record of the context that runs next.
// Since the record is restored on every switch, each context finds its own
// caught exceptions and uncaught count when it resumes.
inline void swap_exception_state(ExceptionState* globals, ExecutionContext& from,
                                 ExecutionContext& to) {
  // Saving comes first, because the next line overwrites the only live copy of the record.
  from.exception_state() = *globals;
  *globals = to.exception_state();
}

[[noreturn]] void fatal(const std::string& name) {
  // Works only from inside a handler: elsewhere this pointer would be null, which must not be
  // rethrown. The rethrow lets the handlers below sort the exception by type.
  std::exception_ptr error = std::current_exception();
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    const char* type = typeid(e).name();
    if (*type == '*') ++type;
    std::cerr << "fatal: " << name << " let an exception escape: " << vimo::demangle(type) << ": "
              << e.what() << "." << std::endl
              << e.backtrace() << std::endl;
  } catch (const std::exception& e) {
    const char* type = typeid(e).name();
    if (*type == '*') ++type;
    std::cerr << "fatal: " << name << " let an exception escape: " << vimo::demangle(type) << ": "
              << e.what() << "." << std::endl;
  } catch (...) {
    std::cerr << "fatal: " << name << " let an exception of unknown type escape" << std::endl;
  }
  std::abort();
}

}  // namespace

const char* to_string(ExecutionContext::Status status) {
  switch (status) {
    case ExecutionContext::Status::done:
      return "done";
    case ExecutionContext::Status::running:
      return "running";
    case ExecutionContext::Status::starting:
      return "starting";
    case ExecutionContext::Status::waiting:
      return "waiting";
  }
  return "invalid";
}

ExecutionContext::ExecutionContext(const std::string& name, std::function<void()> action)
    : action_(std::move(action)), name_(name) {}

ExecutionContext::~ExecutionContext() = default;

FiberExecutionContext::FiberExecutionContext(FiberContextFactory& factory, const std::string& name,
                                             std::function<void()> action, bool root)
    : ExecutionContext(name, std::move(action)),
      factory_(factory),
      fiber_(detail::fiber_new(root ? nullptr : factory.stacks_)),
      root_(root) {}

FiberExecutionContext::~FiberExecutionContext() {
  // A suspended context still has live objects on its stack; freeing it would
  // skip their destructors.
  if (!(status_ == Status::done || status_ == Status::starting || root_)) {
    // A context that has stepped into another still counts as running, so it is caught here too.
    // The root is exempt because it keeps that status for as long as the factory lives.
    std::cerr << "fatal: context " << name_ << " destroyed while " << to_string(status_)
              << std::endl;
    std::abort();
  }
  VIMO_LOG(2, "context %s destroyed", name_);
}

void FiberExecutionContext::step() {
  // A set caller_ means the context was entered and has not yielded since. If the root steps A and
  // A steps B, then B stepping A stops here.
  VIMO_ASSERT(caller_ == nullptr);
  // A stack that cannot be had fails the step before anything changed.
  if (status_ == Status::starting) detail::fiber_prepare(*fiber_);
  // The runtime's record belongs to the operating-system thread, which is
  // the same for every switch until control is back in the root: look it up
  // on the way out of the root only and let the inner switches reuse it.
  FiberExecutionContext* from = factory_.current_;
  ExceptionState* globals =
      from->root_ ? (factory_.globals_ = thread_exception_state()) : factory_.globals_;
  from->unwinding_ = globals->uncaught > 0;
  if (from->unwinding_) VIMO_LOG(4, "%s switches away while unwinding", from->name_);
  // Set before the switch, because the context may yield or finish at once and finds its way back
  // through caller_.
  caller_ = from;
  factory_.current_ = this;
  if (status_ == Status::starting) {
    status_ = Status::running;
    VIMO_ASSERT(fiber_ != nullptr);
    VIMO_LOG(2, "%s starts %s", from->name_, name_);
    // A new context brings an empty record. If from is unwinding with a count of 1, the action
    // starts with 0, and the 1 is put back when control returns.
    swap_exception_state(globals, *from, *this);
    detail::fiber_start(*from->fiber_, *fiber_, this, &FiberExecutionContext::fiber_main);
    VIMO_LOG(2, "%s returned control to %s", name_, from->name_);
  } else {
    VIMO_ASSERT_MSG(status_ == Status::waiting, "stepping context %s: expected status %s, got %s",
                    name_, to_string(Status::waiting), to_string(status_));
    status_ = Status::running;
    VIMO_LOG(2, "%s switches to %s", from->name_, name_);
    swap_exception_state(globals, *from, *this);
    detail::fiber_switch(*from->fiber_, *fiber_);
  }
}

void FiberExecutionContext::yield() {
  VIMO_ASSERT(factory_.current_ == this);
  VIMO_ASSERT_MSG(status_ == Status::running, "yielding context %s: expected status %s, got %s",
                  name_, to_string(Status::running), to_string(status_));
  status_ = Status::waiting;
  ExceptionState* globals = factory_.globals_;
  unwinding_ = globals->uncaught > 0;
  // Must be read before the swap below: std::current_exception looks in the thread's record, which
  // afterwards holds the caller's exceptions.
  handled_ = globals->caught != nullptr ? std::current_exception() : std::exception_ptr();
  FiberExecutionContext* to = caller_;
  factory_.current_ = to;
  VIMO_LOG(2, "%s yields to %s", name_, to->name_);
  caller_ = nullptr;
  if (unwinding_) VIMO_LOG(4, "%s yields while unwinding", name_);
  swap_exception_state(globals, *this, *to);
  detail::fiber_switch(*fiber_, *to->fiber_);
}

std::ptrdiff_t FiberExecutionContext::stack_free() const {
  return detail::fiber_stack_free(*fiber_);
}

void FiberExecutionContext::fiber_main(void* argument) {
  auto* self = static_cast<FiberExecutionContext*>(argument);
  self->status_ = Status::running;
  try {
    self->action_();
  } catch (...) {
    // The exception cannot travel on into the stack of the context that stepped in, so the process
    // ends here.
    fatal(self->name_);
  }
  FiberExecutionContext* to = self->caller_;
  self->caller_ = nullptr;
  // Set before leaving, so that the caller sees it when its step returns and may destroy the
  // context.
  self->status_ = Status::done;
  self->factory_.current_ = to;
  VIMO_LOG(2, "%s finished, back to %s", self->name_, to->name_);
  swap_exception_state(self->factory_.globals_, *self, *to);
  detail::fiber_exit(*self->fiber_, *to->fiber_);
}

FiberContextFactory::FiberContextFactory()
    : stacks_(std::make_shared<detail::StackPool>(limits::fiber_stacks_kept)),
      root_(new FiberExecutionContext(*this, root_name, {}, true)),
      current_(root_.get()) {
  // The root is already executing and is not entered through step, which sets this status for
  // other contexts.
  root_->set_status(ExecutionContext::Status::running);
  VIMO_ASSERT(root_->fiber_ != nullptr);
  detail::fiber_adopt(*root_->fiber_);
}

FiberContextFactory::~FiberContextFactory() = default;

std::unique_ptr<ExecutionContext> FiberContextFactory::make_context(const std::string& name,
                                                                    std::function<void()> action) {
  return std::make_unique<FiberExecutionContext>(*this, name, std::move(action));
}

}  // namespace sched
