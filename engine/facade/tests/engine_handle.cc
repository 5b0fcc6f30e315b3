// The engine handle through the facade: creation, destruction, the engine
// thread's refusals, the callbacks and the poll.
#include <dirent.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/facade/api.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/session_entries.hh"
#include "engine/run/engine.hh"
#include "engine/state/account.hh"
#include "state_fixture.hh"

namespace {

namespace api = engine::api;
using engine_test::StateFixture;

// Threads of this process now.
int thread_count() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return -1;
  while (dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count;
}

class FacadeEngine : public StateFixture {
 protected:
  engine::Engine* create() { return api::create_engine(true, "", "", "", true, 0); }
};

TEST_F(FacadeEngine, OneEngineAtATimeAndDestroyJoinsItsThread) {
  int before = thread_count();
  engine::Engine* engine = create();
  ASSERT_NE(nullptr, engine);
  EXPECT_EQ(engine, api::current_engine());
  EXPECT_EQ(nullptr, create()) << "a second engine while one exists";
  EXPECT_FALSE(api::device_id(engine).empty());
  api::destroy_engine(engine);
  EXPECT_EQ(nullptr, api::current_engine());
  EXPECT_EQ(before, thread_count());
  // A new one can be made once the old one is gone.
  engine = create();
  ASSERT_NE(nullptr, engine);
  api::destroy_engine(engine);
}

TEST_F(FacadeEngine, ManyCreateDestroyCyclesLeaveNoThreadBehind) {
  // Warm up the process's lazily started helpers (libcurl, the resolver).
  api::destroy_engine(create());
  int before = thread_count();
  for (int i = 0; i < 1000; ++i) {
    engine::Engine* engine = create();
    ASSERT_NE(nullptr, engine) << "cycle " << i;
    api::destroy_engine(engine);
  }
  EXPECT_EQ(before, thread_count());
}

TEST_F(FacadeEngine, ACallFromTheEngineThreadFailsInsteadOfHanging) {
  engine::Engine* engine = create();
  ASSERT_NE(nullptr, engine);
  std::string inner = "untouched";
  std::int32_t inner_status = 0;
  // Refused without an assertion: also when assertions abort the process.
  vimo::os::setenv(vimo::real_assert_variable, "1", true);
  std::int32_t outer = api::run_named(engine, "outer", [&](engine::State&) {
    inner = api::device_id(engine);
    inner_status = api::set_download_directory(engine, "/", false);
    return api::status::ok;
  });
  vimo::os::unsetenv(vimo::real_assert_variable);
  EXPECT_EQ(api::status::ok, outer);
  EXPECT_EQ("", inner);
  EXPECT_EQ(api::status::failed, inner_status);
  api::destroy_engine(engine);
}

TEST_F(FacadeEngine, EntriesWithNobodySignedInGiveTheNotSignedInCode) {
  engine::Engine* engine = create();
  ASSERT_NE(nullptr, engine);
  EXPECT_EQ(0u, api::send_files_to_people(engine, "bob", {"/etc/hostname"}, "hi"));
  EXPECT_EQ(0u, api::create_link(engine, {"/etc/hostname"}, "", false));
  EXPECT_EQ(0u, api::my_id(engine));
  EXPECT_FALSE(api::is_logged_in(engine));
  std::list<engine::PeerTransaction> none;
  EXPECT_EQ(api::status::ok, api::peer_transactions(engine, none));
  EXPECT_TRUE(none.empty());
  // Unknown things and bad arguments are failures, never 0 or success.
  EXPECT_EQ(api::status::failed, api::accept_transaction(engine, 77));
  EXPECT_EQ(api::status::failed, api::set_download_directory(engine, "/no/such/dir", true));
  EXPECT_EQ(api::status::failed, api::report_event(engine, 35, {}));
  EXPECT_EQ(api::status::failed, api::report_event(engine, -1, {}));
  EXPECT_EQ(api::status::ok, api::report_event(engine, 34, {}));
  engine::User u;
  EXPECT_EQ(-103, api::user(engine, 5, u));
  api::destroy_engine(engine);
}

TEST_F(FacadeEngine, PollRunsCallbacksOldestFirstAndSurvivesAThrowingOne) {
  engine::Engine* engine = create();
  ASSERT_NE(nullptr, engine);
  std::vector<std::string> seen;
  std::thread::id poller = std::this_thread::get_id();
  bool on_poller = true;
  ASSERT_EQ(api::status::ok, api::set_event_callback(engine, [&](const engine::Event& e) {
              on_poller = on_poller && std::this_thread::get_id() == poller;
              if (e.slot != engine::event_slot::custom_event) return;
              seen.push_back(e.texts.at(0));
              if (e.texts.at(0) == "second") throw std::runtime_error("the interface failed");
            }));
  for (const char* name : {"first", "second", "third"})
    ASSERT_EQ(api::status::ok, api::report_custom_event(engine, name, "v", {{"k", "v"}}));
  // The queue's consumer hands the events over on the engine thread.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::int32_t first_poll = api::status::ok;
  while (seen.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::int32_t code = api::poll(engine);
    if (code != api::status::ok) first_poll = code;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), seen);
  EXPECT_EQ(api::status::failed, first_poll) << "the throwing callback is reported";
  EXPECT_TRUE(on_poller);
  EXPECT_EQ(api::status::ok, api::poll(engine));
  api::destroy_engine(engine);
}

TEST_F(FacadeEngine, APollThatReportsKeepReachingGivesTheThreadBackAndWakesTheNext) {
  // Each record the interface takes queues another one, as an engine does
  // that queues as fast as the interface takes: every poll still ends, and
  // what waits after it wakes the next.
  engine::Engine* engine = create();
  ASSERT_NE(nullptr, engine);
  std::atomic<int> wakes{0};
  ASSERT_EQ(1, api::set_wake_callback(engine, [&] { ++wakes; }));
  int taken = 0;
  ASSERT_EQ(1, api::set_user_callback(engine, [&](const engine::User& record) {
              ++taken;
              engine->state->deliver(record);
            }));
  ASSERT_EQ(1, api::run_named(engine, "deliver", [](engine::State& state) {
              state.deliver(engine::User(1, false, "Ada", "", "key", false, false, false,
                                         boost::none, boost::none, boost::none));
              return api::status::ok;
            }));
  wakes = 0;
  for (int poll = 0; poll < 3; ++poll) {
    const int before = taken;
    EXPECT_EQ(1, api::poll(engine));
    EXPECT_GT(taken, before);
  }
  EXPECT_GE(wakes.load(), 3);
  api::destroy_engine(engine);
}

TEST_F(FacadeEngine, EventsWaitingForThePollSurviveTheEndOfASession) {
  engine::Engine* engine = create();
  ASSERT_NE(nullptr, engine);
  std::vector<std::string> seen;
  ASSERT_EQ(1, api::set_event_callback(engine, [&](const engine::Event& e) {
              if (e.slot == engine::event_slot::custom_event) seen.push_back(e.texts.at(0));
            }));
  ASSERT_EQ(1, api::report_custom_event(engine, "kept", "", {}));
  // The queue hands the event over before the next action runs.
  ASSERT_EQ(1, api::report_custom_event(engine, "also kept", "", {}));
  ASSERT_EQ(1, api::logout(engine));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    EXPECT_EQ(1, api::poll(engine));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ((std::vector<std::string>{"kept", "also kept"}), seen);
  api::destroy_engine(engine);
}

TEST_F(FacadeEngine, WhatAnEngineQueuesAsItGoesNeverReachesTheNextEnginesPoll) {
  std::vector<std::string> seen;
  engine::Engine* first = create();
  ASSERT_NE(nullptr, first);
  ASSERT_EQ(1, api::set_event_callback(first, [&](const engine::Event& e) {
              seen.push_back("first engine's " + engine::event_name(e.slot));
            }));
  // Signed in, its teardown signs out and queues the logout's result.
  ASSERT_EQ(1, api::run_named(first, "sign in", [](engine::State& state) {
              sign_in(state);
              return api::status::ok;
            }));
  api::destroy_engine(first);

  engine::Engine* second = create();
  ASSERT_NE(nullptr, second);
  bool marked = false;
  ASSERT_EQ(1, api::set_event_callback(second, [&](const engine::Event& e) {
              if (e.slot == engine::event_slot::custom_event) marked = true;
            }));
  ASSERT_EQ(1, api::report_custom_event(second, "mark", "", {}));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!marked && std::chrono::steady_clock::now() < deadline) {
    EXPECT_EQ(1, api::poll(second));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(marked);
  EXPECT_EQ(std::vector<std::string>{}, seen);
  api::destroy_engine(second);
}

TEST_F(FacadeEngine, SignalConnectionsEndBeforeTheEngineGoes) {
  engine::Engine* engine = create();
  ASSERT_NE(nullptr, engine);
  std::atomic<int> calls{0};
  std::atomic<bool> on_engine_thread{true};
  std::thread::id engine_thread = engine->thread.get_id();
  api::AccountSnapshot last;
  ASSERT_EQ(1, api::connect_callbacks(engine, [&](const api::AccountSnapshot& account) {
              ++calls;
              on_engine_thread = on_engine_thread && std::this_thread::get_id() == engine_thread;
              EXPECT_EQ("text", account.link_host);
              last = account;
            }));
  api::run_named(engine, "change", [](engine::State& state) {
    state.account.assign("text", "other", 1, 2, 3);
    return api::status::ok;
  });
  // All five values are watched, the link template among them; the last
  // call's copy holds each in its place.
  EXPECT_EQ(5, calls.load());
  EXPECT_EQ("other", last.link_template);
  EXPECT_EQ(1, last.storage_bytes);
  EXPECT_EQ(2, last.used_bytes);
  EXPECT_EQ(3u, last.level);
  EXPECT_TRUE(on_engine_thread);
  // Tearing the State down resets the account: the interface hears nothing.
  api::destroy_engine(engine);
  EXPECT_EQ(5, calls.load());
}

TEST_F(FacadeEngine, TheFailureCallbackIsSetOnTheEngineThread) {
  engine::Engine* engine = create();
  ASSERT_NE(nullptr, engine);
  std::atomic<int> calls{0};
  ASSERT_EQ(api::status::ok, api::set_failure_callback(engine, [&] { ++calls; }));
  engine->scheduler.mt_run("fail", [&] {
    new sched::Thread(
        engine->scheduler, "failing", [] { throw std::runtime_error("loop breaker"); }, true);
  });
  engine->thread.join();
  EXPECT_EQ(1, calls.load());
  // The engine thread has ended: calls fail at once.
  EXPECT_EQ(api::status::failed, api::set_failure_callback(engine, [] {}));
  EXPECT_EQ("", api::device_id(engine));
  api::destroy_engine(engine);
}

}  // namespace

TEST_F(FacadeEngine, TheHomeDirectoryFollowsTheFolderThenTheHomeVariableThenTheDefault) {
  namespace bfs = boost::filesystem;
  const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("facade-home-%%%%%%%%");
  const std::string folder = (base / "folder").string();
  const std::string named = (base / "named").string();
  vimo::os::setenv("XDG_DATA_HOME", (base / "data").string(), true);
  vimo::os::unsetenv("TOLVANE_FOLDER");
  vimo::os::unsetenv("TOLVANE_HOME_DIRECTORY");
  EXPECT_EQ(api::resolved_home_directory(), (base / "data" / "tolvane").string());
  vimo::os::setenv("TOLVANE_HOME_DIRECTORY", named, true);
  EXPECT_EQ(api::resolved_home_directory(), named);
  vimo::os::setenv("TOLVANE_FOLDER", folder, true);
  EXPECT_EQ(api::resolved_home_directory(), folder);
  EXPECT_TRUE(bfs::is_directory(folder) && bfs::is_directory(named));
  vimo::os::unsetenv("TOLVANE_FOLDER");
  vimo::os::unsetenv("TOLVANE_HOME_DIRECTORY");
  vimo::os::unsetenv("XDG_DATA_HOME");
  bfs::remove_all(base);
}
