#include "sched/core/detail/fiber.hh"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "sched/limits.hh"
#include "vimo/core/log.hh"

#if defined(SCHED_ASAN_FIBERS)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(SCHED_VALGRIND_STACKS)
#include <valgrind/valgrind.h>
#endif

VIMO_LOG_COMPONENT("sched.fiber");

namespace ctx = boost::context;
namespace fc = boost::context::detail;

namespace sched {
namespace detail {

namespace {

const char* const start_returned = "fiber start function returned\n";

// Read once by the new fiber before it first switches away.
struct StartRecord {
  FiberContext* from;
  FiberContext* to;
  void* argument;
  void (*start)(void*);
};

inline void before_switch(FiberContext& from, FiberContext& to, bool from_dies) {
#if defined(SCHED_ASAN_FIBERS)
  __sanitizer_start_switch_fiber(from_dies ? nullptr : &from.fake_stack, to.stack_bottom,
                                 to.stack_extent);
#else
  (void)from;
  (void)to;
  (void)from_dies;
#endif
}

// `jumper` is the fiber that switched to us; the sanitizer tells us where
// its stack lies, which is how the thread's own stack gets known.
inline void after_switch(FiberContext* self, FiberContext& jumper) {
#if defined(SCHED_ASAN_FIBERS)
  __sanitizer_finish_switch_fiber(self ? self->fake_stack : nullptr, &jumper.stack_bottom,
                                  &jumper.stack_extent);
#else
  (void)self;
  (void)jumper;
#endif
}

// Back in `self`: whoever switched here passed its own record, which now
// gets the machine context it left.
inline void resumed(FiberContext& self, fc::transfer_t back) {
  auto* jumper = static_cast<FiberContext*>(back.data);
  jumper->fcontext = back.fctx;
  after_switch(&self, *jumper);
}

void fiber_entry(fc::transfer_t transfer) {
  StartRecord record = *static_cast<StartRecord*>(transfer.data);
  record.from->fcontext = transfer.fctx;
  after_switch(nullptr, *record.from);
  record.start(record.argument);
  std::fputs(start_returned, stdout);
  std::exit(-1);
}

// A stack of `size` usable bytes with an inaccessible page below it. Unlike
// Boost's protected stack this fails when the guard cannot be set (the
// process's mapping limit splits no more regions) instead of handing out a
// stack whose overflow would silently run into its neighbour.
ctx::stack_context map_stack(std::size_t size) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  size = (size + page - 1) / page * page;
  const std::size_t total = size + page;
  void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  if (::mprotect(base, page, PROT_NONE) != 0) {
    ::munmap(base, total);
    throw std::bad_alloc();
  }
  ctx::stack_context stack;
  stack.size = size;
  stack.sp = static_cast<char*>(base) + total;
  return stack;
}

void unmap_stack(const ctx::stack_context& stack) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  char* base = static_cast<char*>(stack.sp) - stack.size - page;
  ::munmap(base, stack.size + page);
}

}  // namespace

StackPool::StackPool(std::size_t keep) : keep_(keep) { free_.reserve(keep); }

StackPool::~StackPool() { drain(); }

ctx::stack_context StackPool::take() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      ctx::stack_context stack = free_.back();
      free_.pop_back();
      return stack;
    }
  }
  return map_stack(limits::fiber_stack_size);
}

void StackPool::give(ctx::stack_context stack) {
#if defined(SCHED_ASAN_FIBERS)
  // The fiber left for good from deep inside its frames; their redzones are
  // still poisoned and would show up as false errors in the next fiber.
  char* bottom = static_cast<char*>(stack.sp) - stack.size;
  __asan_unpoison_memory_region(bottom, stack.size);
#endif
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.size() < keep_) {
      free_.push_back(stack);
      return;
    }
  }
  unmap_stack(stack);
}

void StackPool::drain() {
  std::vector<ctx::stack_context> stacks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stacks.swap(free_);
    free_.reserve(keep_);
  }
  VIMO_LOG(3, "%s cached stacks unmapped", stacks.size());
  for (ctx::stack_context& stack : stacks) unmap_stack(stack);
}

std::size_t StackPool::cached() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return free_.size();
}

void FiberFree::operator()(FiberContext* fiber) const {
  if (fiber->stack.sp != nullptr && !fiber->adopted) {
#if defined(SCHED_VALGRIND_STACKS)
    VALGRIND_STACK_DEREGISTER(fiber->valgrind_id);
#endif
    if (fiber->pool && fiber->stack_size == limits::fiber_stack_size)
      fiber->pool->give(fiber->stack);
    else
      unmap_stack(fiber->stack);
  }
  delete fiber;
}

FiberPointer fiber_new(std::shared_ptr<StackPool> pool) {
  FiberPointer fiber(new FiberContext);
  fiber->stack_size = limits::fiber_stack_size;
  fiber->pool = std::move(pool);
  return fiber;
}

void fiber_prepare(FiberContext& to) {
  if (to.stack.sp != nullptr) return;
  to.stack = to.pool && to.stack_size == limits::fiber_stack_size ? to.pool->take()
                                                                  : map_stack(to.stack_size);
  to.stack_bottom = static_cast<char*>(to.stack.sp) - to.stack.size;
  to.stack_extent = to.stack.size;
#if defined(SCHED_VALGRIND_STACKS)
  to.valgrind_id = VALGRIND_STACK_REGISTER(to.stack_bottom, to.stack.sp);
#endif
}

void fiber_adopt(FiberContext& fiber) { fiber.adopted = true; }

void fiber_start(FiberContext& from, FiberContext& to, void* argument, void (*start)(void*)) {
  fiber_prepare(to);
  to.fcontext = fc::make_fcontext(to.stack.sp, to.stack.size, &fiber_entry);
  StartRecord record{&from, &to, argument, start};
  before_switch(from, to, false);
  resumed(from, fc::jump_fcontext(to.fcontext, &record));
}

void fiber_switch(FiberContext& from, FiberContext& to) {
  before_switch(from, to, false);
  resumed(from, fc::jump_fcontext(to.fcontext, &from));
}

void fiber_exit(FiberContext& from, FiberContext& to) {
  before_switch(from, to, true);
  fc::jump_fcontext(to.fcontext, &from);
  // A finished fiber is never resumed.
  std::abort();
}

std::ptrdiff_t fiber_stack_free(const FiberContext& fiber) {
  char here = 0;
  return &here - static_cast<const char*>(fiber.stack_bottom);
}

bool fiber_stack_low(const FiberContext& fiber) {
  return fiber_stack_free(fiber) <= limits::fiber_stack_low;
}

}  // namespace detail
}  // namespace sched
