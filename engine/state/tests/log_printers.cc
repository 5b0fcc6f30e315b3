// Log lines name the client state's objects that have no printed form of
// their own by their type and address.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/run/engine.hh"
#include "state_fixture.hh"
#include "vimo/core/log/scoped_logger.hh"
#include "vimo/core/log/text_logger.hh"

namespace {

class LogPrinters : public engine_test::StateFixture {};

TEST_F(LogPrinters, AnEngineNamesItsObjectsByTypeAndAddress) {
  vimo::os::setenv("TOLVANE_NOTIFICATIONS", "1", true);
  vimo::os::setenv("TOLVANE_EVENTS_HOST", "127.0.0.1", true);
  vimo::os::setenv("TOLVANE_EVENTS_PORT", std::to_string(service->port), true);
  // Declared outside the block because the logger writes into it until the block ends.
  std::ostringstream text;
  {
    // The logger is created before the engine and, by reverse destruction order, goes after it, so
    // lines from the engine's construction, shutdown and destruction all land in text.
    vimo::log::ScopedLogger captured(std::make_unique<vimo::log::TextLogger>(
        text, "engine*:spew", vimo::log::TextLoggerOptions::ignoring_environment()));
    engine::Engine engine(true, "", "", "", true, 0);
    engine.shutdown();
  }
  vimo::os::unsetenv("TOLVANE_EVENTS_HOST");
  vimo::os::unsetenv("TOLVANE_EVENTS_PORT");
  const std::string log = text.str();
  for (const char* type :
       {"engine::Engine", "engine::NotificationQueue", "engine::NotificationChannel",
        "engine::EventReporter", "engine::LogFile", "engine::Account"}) {
    SCOPED_TRACE(type);
    // The opening "(0x" ties the match to the full type name followed by an address; a longer type
    // name with the same start would not satisfy it.
    EXPECT_NE(std::string::npos, log.find(std::string(type) + "(0x")) << log;
  }
}

}  // namespace
