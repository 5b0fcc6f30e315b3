// Entries while the engine thread is held by long work: each answers with
// its timeout within its limit, and the engine is sound afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/facade/api.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/limits.hh"
#include "engine/facade/tests/engine_hold.hh"
#include "engine/run/engine.hh"
#include "sched/core/thread.hh"
#include "sched/sync/signal.hh"
#include "sched/tests/helpers.hh"
#include "state_fixture.hh"

namespace {

namespace api = engine::api;
using engine_test::call_limit;
using engine_test::call_margin;
using engine_test::Clock;
using engine_test::timed;

class BusyEngine : public engine_test::StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    engine = api::create_engine(true, "", "", "", true, 0);
    ASSERT_NE(nullptr, engine);
  }
  void TearDown() override {
    gate->release();
    if (engine) api::destroy_engine(engine);
    StateFixture::TearDown();
  }

  void expect_within_limit(Clock::duration took) {
    EXPECT_GE(took, call_limit);
    EXPECT_LT(took, call_limit + call_margin);
  }

  engine::Engine* engine = nullptr;
  std::shared_ptr<sched::testing::ThreadGate> gate = std::make_shared<sched::testing::ThreadGate>();
};

TEST_F(BusyEngine, EntriesAnswerWithTheirTimeoutWithinTheLimitWhileTheThreadIsHeld) {
  engine_test::EngineHold hold(engine);
  ASSERT_TRUE(hold.held());
  // An entry with an output here, an action of its own on another thread.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  std::int32_t other_status = 0;
  Clock::duration other_took{};
  std::thread other([&] {
    other_took = timed([&] {
      other_status = api::run_named(engine, "mark", [ran](engine::State&) {
        *ran = true;
        return api::status::ok;
      });
    });
  });
  std::string cookie = "untouched";
  std::int32_t status = 0;
  expect_within_limit(timed([&] { status = api::session_cookie(engine, cookie); }));
  const api::Refusal refusal = api::last_refusal(engine);
  other.join();
  expect_within_limit(other_took);
  EXPECT_EQ(api::status::network, status);
  EXPECT_EQ(api::status::network, other_status);
  EXPECT_EQ("untouched", cookie);
  EXPECT_EQ(api::status::network, refusal.status);
  EXPECT_EQ("the engine was busy: session cookie could not start within 5 s and was dropped",
            refusal.reason);
  // While those wait for their turn, the thread is known to be busy: the
  // next entry fails at once.
  std::string id = "untouched";
  EXPECT_LT(timed([&] { id = api::device_id(engine); }), call_limit);
  EXPECT_EQ("", id);
  EXPECT_EQ("the engine is busy (an earlier call still waits for it): device id was not started",
            api::last_refusal(engine).reason);

  hold.release();
  // Once the thread came back (to a call that waits as long as it takes,
  // queued after those given up), the engine answers, and those given up
  // never ran.
  engine->scheduler.mt_run("back", [] {});
  EXPECT_FALSE(*ran);
  EXPECT_FALSE(api::device_id(engine).empty());
}

TEST_F(BusyEngine, AnActionThatHoldsTheThreadPastTheLimitEndsAloneAndItsAnswerIsDropped) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  api::Result<std::string> answer;
  expect_within_limit(timed([&] {
    answer = api::run_named(engine, "long query", [held = gate, ended](engine::State& state) {
      held->hold();
      *ended = true;
      return state.download_directory + std::string(1 << 16, 'x');
    });
  }));
  EXPECT_EQ(api::status::network, answer.status);
  EXPECT_EQ("", answer.value);
  EXPECT_EQ("the engine was busy: long query did not end within 5 s and may still take effect",
            api::last_refusal(engine).reason);
  EXPECT_FALSE(*ended);

  gate->release();
  EXPECT_FALSE(api::device_id(engine).empty());
  EXPECT_TRUE(*ended);
}

TEST_F(BusyEngine, AnActionThatWaitsPastTheLimitOnAFreeThreadIsEndedThere) {
  // A service that does not answer, as the engine thread sees one.
  api::Result<bool> answer;
  const auto took = timed([&] {
    answer = api::run_named(engine, "wait forever", [](engine::State&) {
      sched::Signal never;
      never.wait();
      return true;
    });
  });
  EXPECT_GE(took, call_limit - std::chrono::microseconds(api::limits::brief_end_margin_us));
  EXPECT_LT(took, call_limit + call_margin);
  EXPECT_EQ(api::status::network, answer.status);
  EXPECT_EQ("wait forever did not end within 5 s and was ended", api::last_refusal(engine).reason);
  EXPECT_FALSE(api::device_id(engine).empty());
}

}  // namespace
