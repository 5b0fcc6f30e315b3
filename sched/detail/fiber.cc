/*
 * Creates, starts and switches execution contexts on top of Boost.Context. A fiber's machine
 * context is known only once it has jumped away, so each jump passes a pointer along and the side
 * that gains control stores the context into the record of the fiber that left. Sanitizer hooks
 * surround each jump, before_switch on the old stack and after_switch on the new one.
 */
#include "sched/detail/fiber.hh"

#include <cstdio>
#include <cstdlib>

#include <boost/context/protected_fixedsize_stack.hpp>

#include "sched/limits.hh"
#include "vimo/log.hh"

#if defined(SCHED_ASAN_FIBERS)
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
  // A null save slot tells the sanitizer that the leaving fiber will not return, so it can release
  // that fiber's fake stack.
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
  // The fiber that jumps back need not be the one `self` jumped to. If A switches to B, B to C and
  // C to A, then A stores C's context here, while B's was stored by C.
  auto* jumper = static_cast<FiberContext*>(back.data);
  jumper->fcontext = back.fctx;
  after_switch(&self, *jumper);
}

void fiber_entry(fc::transfer_t transfer) {
  // Copied because the record lives in the stack frame of fiber_start, which is gone once `from`
  // has resumed and returned.
  StartRecord record = *static_cast<StartRecord*>(transfer.data);
  record.from->fcontext = transfer.fctx;
  after_switch(nullptr, *record.from);
  record.start(record.argument);
  std::fputs(start_returned, stdout);
  std::exit(-1);
}

ctx::protected_fixedsize_stack& stack_allocator() {
  static ctx::protected_fixedsize_stack allocator(limits::fiber_stack_size);
  return allocator;
}

}  // namespace

void FiberFree::operator()(FiberContext* fiber) const {
  // An adopted record stands for a stack that was not allocated here, so only the record itself is
  // deleted.
  if (fiber->stack.sp != nullptr && !fiber->adopted) {
#if defined(SCHED_VALGRIND_STACKS)
    VALGRIND_STACK_DEREGISTER(fiber->valgrind_id);
#endif
    ctx::protected_fixedsize_stack(fiber->stack_size).deallocate(fiber->stack);
  }
  delete fiber;
}

FiberPointer fiber_new() {
  FiberPointer fiber(new FiberContext);
  fiber->stack_size = limits::fiber_stack_size;
  return fiber;
}

void fiber_adopt(FiberContext& fiber) { fiber.adopted = true; }

void fiber_start(FiberContext& from, FiberContext& to, void* argument, void (*start)(void*)) {
  // A record that already has a stack keeps it and only gets a fresh entry context.
  if (to.stack.sp == nullptr) {
    to.stack = to.stack_size == limits::fiber_stack_size
                   ? stack_allocator().allocate()
                   : ctx::protected_fixedsize_stack(to.stack_size).allocate();
    // sp is the high end, as stacks grow downwards; the low end is therefore sp minus the size.
    to.stack_bottom = static_cast<char*>(to.stack.sp) - to.stack.size;
    to.stack_extent = to.stack.size;
#if defined(SCHED_VALGRIND_STACKS)
    to.valgrind_id = VALGRIND_STACK_REGISTER(to.stack_bottom, to.stack.sp);
#endif
  }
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
  // The target still writes into `from` after this jump, so the record must not be freed before
  // the target has resumed.
  fc::jump_fcontext(to.fcontext, &from);
  // A finished fiber is never resumed.
  std::abort();
}

std::ptrdiff_t fiber_stack_free(const FiberContext& fiber) {
  char here = 0;
  // Measures from a local variable down to the low end, so it holds only for the fiber running
  // this call, with stack_bottom set.
  return &here - static_cast<const char*>(fiber.stack_bottom);
}

bool fiber_stack_low(const FiberContext& fiber) {
  return fiber_stack_free(fiber) <= limits::fiber_stack_low;
}

}  // namespace detail
}  // namespace sched
