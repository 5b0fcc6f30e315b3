#pragma once
// Fibers over Boost.Context's fcontext: one record per execution context and
// the few functions that create, start, switch and free them. Internal to
// the scheduler; nothing outside the execution contexts calls these.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/context/detail/fcontext.hpp>
#include <boost/context/stack_context.hpp>

namespace sched {
namespace detail {

/// StackPool is a bounded cache of guard-paged stacks of the default size:
/// a finished fiber leaves its stack here and the next fiber to start takes
/// it, so short-lived coroutines do not map and unmap a stack each. Shared by
/// the fibers of one context factory; a fiber may be freed on any thread
/// (the last owner of a shared coroutine), so the cache takes a lock.
class StackPool {
 public:
  explicit StackPool(std::size_t keep);
  StackPool(const StackPool&) = delete;
  StackPool& operator=(const StackPool&) = delete;
  /// Unmaps every cached stack.
  ~StackPool();

  /// A cached stack, or a newly mapped one. Throws `std::bad_alloc` when
  /// the system gives none.
  boost::context::stack_context take();
  /// Caches `stack` while fewer than `keep` are cached, else unmaps it.
  void give(boost::context::stack_context stack);
  /// Unmaps every cached stack now.
  void drain();
  std::size_t cached() const;

 private:
  const std::size_t keep_;
  mutable std::mutex mutex_;  // guards free_
  std::vector<boost::context::stack_context> free_;
};

/// FiberContext is the record of one fiber: its stack (none until it is
/// started) and the suspended machine context to jump back into.
struct FiberContext {
  std::size_t stack_size = 0;
  boost::context::stack_context stack;  ///< empty until started
  boost::context::detail::fcontext_t fcontext = nullptr;
  bool adopted = false;  ///< the thread's own stack; never freed
  /// Where a default-size stack comes from and goes back to; null for the
  /// thread's own stack. Shared so that a record freed after its factory
  /// still has somewhere to put its stack.
  std::shared_ptr<StackPool> pool;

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

/// A new record without stack, for a fiber of `limits::fiber_stack_size`
/// bytes whose stack comes from `pool` (may be null: mapped for it alone).
FiberPointer fiber_new(std::shared_ptr<StackPool> pool = nullptr);
/// Gives the record its stack unless it has one. Throws `std::bad_alloc`
/// when no stack can be had; the record is then unchanged.
void fiber_prepare(FiberContext& fiber);
/// Marks the record as standing for the calling thread's own stack.
void fiber_adopt(FiberContext& fiber);
/// Gives `to` a stack (see `fiber_prepare`) and starts `start(argument)` on it, suspending `from`.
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
