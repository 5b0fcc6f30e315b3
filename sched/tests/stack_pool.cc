#include "sched/core/detail/fiber.hh"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "sched/core/execution_context.hh"
#include "sched/limits.hh"

namespace sched {
namespace {

using boost::context::stack_context;

void fill(const stack_context& stack) {
  // Both ends are usable: the guard page lies below the bottom.
  char* bottom = static_cast<char*>(stack.sp) - stack.size;
  std::memset(bottom, 0x5a, 4096);
  std::memset(static_cast<char*>(stack.sp) - 4096, 0xa5, 4096);
}

TEST(StackPool, KeepsFinishedStacksUpToItsBoundAndHandsThemOutAgain) {
  detail::StackPool pool(2);
  const stack_context a = pool.take(), b = pool.take(), c = pool.take();
  for (const stack_context& s : {a, b, c}) {
    EXPECT_EQ(limits::fiber_stack_size, s.size);
    fill(s);
  }
  pool.give(a);
  pool.give(b);
  pool.give(c);  // over the bound: unmapped
  EXPECT_EQ(2u, pool.cached());
  const stack_context again1 = pool.take(), again2 = pool.take();
  EXPECT_EQ((std::set<void*>{a.sp, b.sp}), (std::set<void*>{again1.sp, again2.sp}));
  fill(again1);
  EXPECT_EQ(0u, pool.cached());
  pool.give(again1);
  pool.give(again2);
  pool.drain();
  EXPECT_EQ(0u, pool.cached());
}

// A context started after another has finished runs on the stack the first
// one left behind: the same frame lands at the same address.
TEST(StackPool, ContextReusesTheStackOfAFinishedOne) {
  FiberContextFactory factory;
  const void* frames[2] = {nullptr, nullptr};
  for (const void*& frame : frames) {
    auto context = factory.make_context("worker", [&frame] {
      char here = 0;
      frame = &here;
    });
    context->step();
    ASSERT_EQ(ExecutionContext::Status::done, context->status());
  }
  EXPECT_NE(nullptr, frames[0]);
  EXPECT_EQ(frames[0], frames[1]);
}

}  // namespace
}  // namespace sched
