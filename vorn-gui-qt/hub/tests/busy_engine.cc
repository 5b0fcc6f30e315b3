// The hub while long work holds the engine thread: its calls into the
// engine come back within the facade's limit, not when the work ends, so
// the interface's thread goes on with its events.
#include <gtest/gtest.h>

#include <chrono>

#include <QTimer>

#include "engine/facade/tests/engine_hold.hh"
#include "hub_fixture.hh"
#include "vorn-gui-qt/hub/state/state.hh"

namespace {

using engine_test::call_limit;
using engine_test::call_margin;
using engine_test::timed;
using vorn_test::HubFixture;

TEST_F(HubFixture, CallsIntoABusyEngineComeBackWithinTheLimit) {
  const QString directory = hub->download_directory();
  ASSERT_FALSE(directory.isEmpty());
  engine_test::EngineHold hold(hub->engine());
  ASSERT_TRUE(hold.held());

  // The first call waits out its limit and fails; the ones after it fail
  // at once while the engine thread has not come back.
  QString answer = QStringLiteral("untouched");
  const auto first = timed([&] { answer = hub->download_directory(); });
  EXPECT_GE(first, call_limit);
  EXPECT_LT(first, call_limit + call_margin);
  EXPECT_TRUE(answer.isEmpty());
  bool stored = true;
  EXPECT_LT(timed([&] { stored = hub->set_download_directory(directory); }), call_limit);
  EXPECT_FALSE(stored);
  // And the interface's own events run meanwhile.
  bool ticked = false;
  QTimer::singleShot(0, [&] { ticked = true; });
  EXPECT_TRUE(wait_until([&] { return ticked; },
                         std::chrono::duration_cast<std::chrono::milliseconds>(call_limit)));

  hold.release();
  EXPECT_TRUE(wait_until([&] { return hub->download_directory() == directory; }));
}

}  // namespace
