#pragma once
// A State of this test process, built on a scheduler of its own in a
// temporary home directory.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <boost/filesystem.hpp>

#include "engine/configuration.hh"
#include "engine/state.hh"
#include "sched/scheduler.hh"
#include "sched/thread.hh"
#include "vimo/environment.hh"

namespace engine_test {

class StateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    home = boost::filesystem::temp_directory_path() /
           boost::filesystem::unique_path("engine-state-%%%%%%%%");
    boost::filesystem::create_directories(home);
    vimo::os::setenv("HOME", home.string(), true);
    vimo::os::unsetenv("XDG_DATA_HOME");
    vimo::os::unsetenv("XDG_CONFIG_HOME");
    vimo::os::setenv("TOLVANE_NOTIFICATIONS", "0", true);
  }
  void TearDown() override {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(home, ignored);
  }

  /// Runs `body` in a coroutine with a fresh State; the State is destroyed
  /// in the coroutine afterwards.
  void with_state(const std::function<void(engine::State&)>& body) {
    engine::Configuration config(true, true, 0, boost::none, boost::none, boost::none);
    sched::Scheduler scheduler;
    sched::Thread main(
        scheduler, "test",
        [&] {
          auto state = std::make_unique<engine::State>(config);
          body(*state);
          state.reset();
        },
        false);
    scheduler.run();
  }

  boost::filesystem::path home;
};

}  // namespace engine_test
