#include "engine/run/engine.hh"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "sched/core/scheduler.hh"
#include "sched/sync/signal.hh"
#include "state_fixture.hh"
#include "vimo/lifetime/finally.hh"

namespace {

using engine_test::StateFixture;

TEST_F(StateFixture, EngineRunsTheStateOnItsThreadAndStopsCleanly) {
  engine::Engine engine(true, "", "", "", true, 0);
  std::thread::id engine_thread;
  bool has_state = false;
  engine.scheduler.mt_run("query", [&] {
    engine_thread = std::this_thread::get_id();
    has_state = engine.state != nullptr;
  });
  EXPECT_TRUE(has_state);
  EXPECT_EQ(engine_thread, engine.thread.get_id());
  engine.shutdown();
  EXPECT_FALSE(engine.thread.joinable());
  EXPECT_FALSE(engine.state);
  engine.shutdown();  // a second time does nothing
}

TEST_F(StateFixture, AnExceptionThatEndsTheLoopIsKeptAndReported) {
  engine::Engine engine(true, "", "", "", true, 0);
  std::atomic<int> calls{0};
  std::atomic<bool> on_engine_thread{false};
  engine.scheduler.mt_run("arm", [&] {
    engine.on_failure = [&] {
      ++calls;
      on_engine_thread = std::this_thread::get_id() == engine.thread.get_id();
    };
    new sched::Thread(
        engine.scheduler, "failing", [] { throw std::runtime_error("loop breaker"); }, true);
  });
  engine.thread.join();
  ASSERT_TRUE(engine.failure);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(on_engine_thread);
  try {
    std::rethrow_exception(engine.failure);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "loop breaker");
  }
}

TEST_F(StateFixture, TheInterfacesActionsLeftRunningEndBeforeTheStateGoes) {
  engine::Engine engine(true, "", "", "", true, 0);
  engine::Engine* target = &engine;
  // What the action saw as it ended: 1 with the State still there.
  auto state_at_end = std::make_shared<std::atomic<int>>(-1);
  engine.scheduler.mt_run("start", [&] {
    new sched::Thread(
        engine.scheduler, "left running",
        [target, state_at_end] {
          engine::InterfaceActions::Entry listed(target->interface_actions,
                                                 *sched::scheduler().current());
          vimo::SafeFinally seen([&] { *state_at_end = target->state != nullptr; });
          sched::Signal never;
          never.wait();
        },
        true);
  });
  EXPECT_EQ(1u, engine.scheduler.mt_run("count", [&] { return engine.interface_actions.size(); }));
  engine.shutdown();
  EXPECT_EQ(1, state_at_end->load());
}

}  // namespace
