#include "sched/core/scheduler.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
