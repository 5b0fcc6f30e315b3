// A hub whose engine cannot be made says why instead of ending the program.
#include <gtest/gtest.h>

#include <string>

#include "engine/facade/api.hh"
#include "hub_fixture.hh"
#include "vorn-gui-qt/hub/errors.hh"
#include "vorn-gui-qt/hub/state/state.hh"

namespace {

using vorn_test::HubFixture;

TEST_F(HubFixture, ASecondHubGivesTheEnginesReason) {
  try {
    vorn::State second;
    FAIL() << "a second engine was made on the same home";
  } catch (const vorn::EngineUnavailable& error) {
    // One engine per process: the engine's own reason comes through.
    EXPECT_EQ(engine::api::creation_refusal(), error.what());
    EXPECT_FALSE(std::string(error.what()).empty());
  }
  // The hub that holds the home goes on working.
  EXPECT_NE(nullptr, hub->engine());
}

}  // namespace
