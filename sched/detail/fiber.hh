#pragma once
// Fibers over Boost.Context's fcontext: one record per execution context and
// the few functions that create, start, switch and free them. Internal to
// the scheduler; nothing outside the execution contexts calls these.

#include <cstddef>
#include <memory>

#include <boost/context/detail/fcontext.hpp>
#include <boost/context/stack_context.hpp>

namespace sched {
namespace detail {

/// FiberContext is the record of one fiber: its stack (none until it is
/// started) and the suspended machine context to jump back into.
struct FiberContext {
  std::size_t stack_size = 0;
  boost::context::stack_context stack;  ///< empty until started
  boost::context::detail::fcontext_t fcontext = nullptr;
  bool adopted = false;  ///< the thread's own stack; never freed

  // Sanitizer bookkeeping: the stack bounds of this fiber as the sanitizer
  // knows them, and its fake stack while it is switched out.
  const void* stack_bottom = nullptr;
  std::size_t stack_extent = 0;
  void* fake_stack = nullptr;
  unsigned valgrind_id = 0;
};

struct FiberFree {
  void operator()(FiberContext* fiber) const;
};
using FiberPointer = std::unique_ptr<FiberContext, FiberFree>;

/// A new record without stack, for a fiber of `stack_size` bytes.
FiberPointer fiber_new();
/// Marks the record as standing for the calling thread's own stack.
void fiber_adopt(FiberContext& fiber);
/// Gives `to` a stack and starts `start(argument)` on it, suspending `from`.
/// `start` must never return; it ends with `fiber_exit`.
void fiber_start(FiberContext& from, FiberContext& to, void* argument, void (*start)(void*));
/// Suspends `from` and resumes `to`; returns when something switches back.
void fiber_switch(FiberContext& from, FiberContext& to);
/// Leaves the finished fiber `from` for good and resumes `to`.
[[noreturn]] void fiber_exit(FiberContext& from, FiberContext& to);

/// Bytes of stack left below the calling point of the running fiber.
std::ptrdiff_t fiber_stack_free(const FiberContext& fiber);
bool fiber_stack_low(const FiberContext& fiber);

}  // namespace detail
}  // namespace sched
