/*
 * Steps fiber contexts by hand, without a scheduler, to check how control moves between them.
 * `step` runs a context until it yields or its body ends, and `yield` hands control back to
 * whoever stepped it. The status goes from starting through waiting to done, and a finished
 * context refuses another step. Stacks return to the factory for reuse, which the cached count
 * makes visible.
 */
#include "sched/core/execution_context.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vimo/core/assert.hh"

namespace sched {
namespace {

TEST(FiberExecutionContext, StepRunsToTheNextYieldAndResumesAfterIt) {
  FiberContextFactory factory;
  std::vector<std::string> trace;
  ExecutionContext* self = nullptr;
  auto context = factory.make_context("worker", [&] {
    trace.push_back("start");
    self->yield();
    trace.push_back("resumed");
  });
  // The body needs the context in order to yield, but is written before it exists. Setting `self`
  // here is in time, since the body does not run until the first step.
  self = context.get();
  EXPECT_EQ(ExecutionContext::Status::starting, context->status());
  context->step();
  EXPECT_EQ((std::vector<std::string>{"start"}), trace);
  EXPECT_EQ(ExecutionContext::Status::waiting, context->status());
  EXPECT_EQ(&factory.root(), factory.current());
  context->step();
  EXPECT_EQ(ExecutionContext::Status::done, context->status());
  EXPECT_EQ((std::vector<std::string>{"start", "resumed"}), trace);
  EXPECT_THROW(context->step(), vimo::AssertError);
}

TEST(FiberExecutionContext, YieldReturnsToTheSteppingContext) {
  FiberContextFactory factory;
  std::vector<std::string> trace;
  ExecutionContext* inner_self = nullptr;
  auto inner = factory.make_context("inner", [&] {
    trace.push_back("inner");
    inner_self->yield();
  });
  inner_self = inner.get();
  auto outer = factory.make_context("outer", [&] {
    // Inner's yield comes back here and not to the root, so outer goes on to its second line and
    // ends while inner is still waiting.
    inner->step();
    trace.push_back("outer after inner yield");
  });
  outer->step();
  EXPECT_EQ((std::vector<std::string>{"inner", "outer after inner yield"}), trace);
  EXPECT_EQ(ExecutionContext::Status::done, outer->status());
  inner->step();
  EXPECT_EQ(ExecutionContext::Status::done, inner->status());
}

TEST(FiberExecutionContext, RecordsTheHandledExceptionAtYield) {
  FiberContextFactory factory;
  ExecutionContext* self = nullptr;
  auto context = factory.make_context("catcher", [&] {
    try {
      throw 1;
    } catch (int) {
      self->yield();
    }
    self->yield();
  });
  self = context.get();
  context->step();
  EXPECT_TRUE(context->handled());
  context->step();
  EXPECT_FALSE(context->handled());
  // Runs the body to its end, as a suspended context must not be destroyed.
  context->step();
}

// A context takes its stack when first stepped: one destroyed before that
// (allowed, unlike a suspended one) takes none and gives none back.
TEST(FiberExecutionContext, NeverSteppedContextIsDestroyedWithoutStack) {
  FiberContextFactory factory;
  // The temporary context is destroyed at the end of this statement, which puts its stack in the
  // cache.
  factory.make_context("ran", [] {})->step();
  ASSERT_EQ(1u, factory.cached_stacks());
  auto idle = factory.make_context("idle", [] {});
  EXPECT_EQ(ExecutionContext::Status::starting, idle->status());
  EXPECT_EQ(1u, factory.cached_stacks());
  idle.reset();
  EXPECT_EQ(1u, factory.cached_stacks());
  auto next = factory.make_context("next", [] {});
  next->step();
  EXPECT_EQ(ExecutionContext::Status::done, next->status());
  EXPECT_EQ(0u, factory.cached_stacks());  // the one stack went to it
  next.reset();
  EXPECT_EQ(1u, factory.cached_stacks());
}

}  // namespace
}  // namespace sched
