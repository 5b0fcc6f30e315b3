#include "sched/core/scheduler.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hh"
#include "sched/core/wait.hh"
#include "sched/sync/signal.hh"
#include "vimo/core/assert.hh"

namespace sched {
namespace {

class DerivedError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

// A scheduler running on a thread of its own, kept alive by a coroutine
// until the fixture ends.
class MtRun : public ::testing::Test {
 protected:
  void SetUp() override {
    new Thread(
        scheduler, "keep alive", [this] { stop.wait(); }, true);
    engine = std::thread([this] {
      try {
        scheduler.run();
      } catch (...) {
        failed = true;
      }
    });
  }
  void TearDown() override {
    if (!scheduler.done()) scheduler.mt_run("stop", [this] { stop.signal(); });
    engine.join();
    EXPECT_FALSE(failed);
  }

  Scheduler scheduler;
  Signal stop;
  std::thread engine;
  bool failed = false;
};

TEST_F(MtRun, ReturnsResults) {
  EXPECT_EQ(42, scheduler.mt_run("int", [] { return 42; }));
  EXPECT_EQ("text", scheduler.mt_run("string", [] { return std::string("text"); }));
  auto map = scheduler.mt_run("map", [] { return std::map<std::string, std::string>{{"a", "b"}}; });
  EXPECT_EQ("b", map.at("a"));
  bool ran_on_scheduler = false;
  scheduler.mt_run("void", [&] { ran_on_scheduler = current_scheduler() == &scheduler; });
  EXPECT_TRUE(ran_on_scheduler);
  // The action is an ordinary coroutine and may wait.
  EXPECT_EQ(5, scheduler.mt_run("waits", [] {
    sched::sleep(duration_milliseconds(2));
    return 5;
  }));
}

TEST_F(MtRun, RethrowsTheActionsOwnException) {
  try {
    scheduler.mt_run("throws", []() -> int { throw DerivedError("derived message"); });
    FAIL();
  } catch (const DerivedError& e) {
    EXPECT_STREQ("derived message", e.what());
  }
  EXPECT_THROW(scheduler.mt_run("assert", [] { VIMO_ASSERT(false); }), vimo::AssertError);
}

TEST_F(MtRun, SeveralCallersEachGetTheirOwnResult) {
  std::vector<std::thread> callers;
  std::vector<int> results(4, -1);
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&, i] {
      results[i] = scheduler.mt_run("caller", [i] {
        sched::yield();
        return i * 10;
      });
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ((std::vector<int>{0, 10, 20, 30}), results);
}

TEST_F(MtRun, FinishedCallsLeaveNoCoroutineBehind) {
  auto coroutines = [this] {
    return scheduler.mt_run("count", [this] {
      std::ostringstream out;
      scheduler.dump(out);
      std::string text = out.str();
      // One line per coroutine after the heading; the counting call is one.
      return std::count(text.begin(), text.end(), '\n') - 2;
    });
  };
  const auto before = coroutines();
  for (int i = 0; i < 500; ++i) EXPECT_EQ(i, scheduler.mt_run("call", [i] { return i; }));
  for (int i = 0; i < 50; ++i)
    EXPECT_THROW(scheduler.mt_run("throwing", []() -> int { throw DerivedError("no"); }),
                 DerivedError);
  EXPECT_EQ(before, coroutines());
}

TEST_F(MtRun, TerminatedActionFailsTheCallerInsteadOfHanging) {
  std::thread terminator([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    scheduler.terminate();
  });
  Signal never;
  EXPECT_THROW(scheduler.mt_run("blocked", [&] { never.wait(); }), std::exception);
  terminator.join();
  engine.join();
  engine = std::thread([] {});
  EXPECT_TRUE(scheduler.done());
  // Once the loop has ended a call fails at once.
  EXPECT_THROW(scheduler.mt_run("late", [] { return 1; }), Exception);
}

TEST_F(MtRun, ACallWithADeadlineAnswersLikeAnyOtherInTime) {
  const auto deadline = deadline_after(duration_seconds(60));
  EXPECT_EQ(7, scheduler.mt_run_until("in time", deadline, [] { return 7; }));
  EXPECT_THROW(
      scheduler.mt_run_until("throws", deadline, []() -> int { throw DerivedError("no"); }),
      DerivedError);
  auto ran = std::make_shared<std::atomic<bool>>(false);
  scheduler.mt_run_until("void", deadline, [ran] { *ran = true; });
  EXPECT_TRUE(*ran);
}

// The scheduler's thread held by a coroutine that blocks it.
std::shared_ptr<testing::ThreadGate> hold_thread(Scheduler& scheduler) {
  auto gate = std::make_shared<testing::ThreadGate>();
  new Thread(
      scheduler, "holds the thread", [gate] { gate->hold(); }, true);
  EXPECT_TRUE(gate->wait_held(std::chrono::seconds(30)));
  return gate;
}

// Calls `action` with a deadline `limit` away; whether the call gave up
// with its action started. Checks that it gave up at its deadline, not
// before and not long after.
template <class F>
bool gives_up(Scheduler& scheduler, Duration limit, F action) {
  const auto began = Clock::now();
  bool started = false;
  try {
    scheduler.mt_run_until("late", began + limit, action);
    ADD_FAILURE() << "the call answered while the thread was held";
  } catch (const CallTimeout& timeout) {
    started = timeout.started();
  }
  const auto waited = Clock::now() - began;
  EXPECT_GE(waited, limit);
  EXPECT_LT(waited, limit + std::chrono::seconds(10));
  return started;
}

TEST_F(MtRun, ACallThatCannotStartByItsDeadlineIsTakenBackAndNeverRuns) {
  auto gate = hold_thread(scheduler);
  auto ran = std::make_shared<std::atomic<bool>>(false);
  EXPECT_FALSE(gives_up(scheduler, duration_milliseconds(200), [ran] {
    *ran = true;
    return 1;
  }));
  // Until the thread comes back to it, the next call is refused at once.
  const auto far = deadline_after(duration_seconds(60));
  try {
    scheduler.mt_run_until("next", far, [] { return 0; });
    ADD_FAILURE() << "handed over to a thread known to be busy";
  } catch (const CallTimeout& timeout) {
    EXPECT_EQ(CallTimeout::Kind::refused, timeout.kind());
  }
  gate->release();
  // The loop goes on; a later call runs after the taken-back one's turn.
  EXPECT_EQ(2, scheduler.mt_run("later", [] { return 2; }));
  EXPECT_FALSE(*ran);
  EXPECT_EQ(4, scheduler.mt_run_until("again", far, [] { return 4; }));
}

TEST_F(MtRun, ATakenBackCallIsDroppedQuietlyWhenTheSchedulerStops) {
  auto gate = hold_thread(scheduler);
  auto ran = std::make_shared<std::atomic<bool>>(false);
  EXPECT_FALSE(gives_up(scheduler, duration_milliseconds(200), [ran] { *ran = true; }));
  scheduler.terminate();
  gate->release();
  engine.join();
  engine = std::thread([] {});
  EXPECT_TRUE(scheduler.done());
  EXPECT_FALSE(*ran);
}

TEST_F(MtRun, AnActionThatHoldsTheThreadPastItsDeadlineEndsAloneWithWhatItOwns) {
  auto gate = std::make_shared<testing::ThreadGate>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // Ample time to start; the action then holds the thread past it.
  EXPECT_TRUE(gives_up(scheduler, duration_seconds(2), [gate, ended] {
    gate->hold();
    *ended = true;
    return std::string(1 << 16, 'x');
  }));
  EXPECT_FALSE(*ended);
  gate->release();
  // Its result went nowhere; the loop goes on.
  EXPECT_EQ(3, scheduler.mt_run("after", [] { return 3; }));
  EXPECT_TRUE(*ended);
}

TEST(MtRunAlone, RefusedFromTheSchedulersOwnThread) {
  Scheduler scheduler;
  bool refused = false;
  new Thread(
      scheduler, "self",
      [&] {
        try {
          scheduler.mt_run("self", [] {});
        } catch (const vimo::AssertError&) {
          refused = true;
        }
      },
      true);
  scheduler.run();
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace sched
