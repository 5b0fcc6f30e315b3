/*
 * Exercises a State's record queue, its restored settings, its guards and its destruction. Records
 * pass through deliver() into deliveries and reach their handlers when run_deliveries() drains the
 * queue, so a test decides when handlers run. The first three tests borrow a State from
 * with_state. The last one builds its own scheduler, State and threads, because the State has to
 * be destroyed in one thread while another terminates that thread.
 */
#include "engine/state/state.hh"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/error.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/duration.hh"
#include "sched/exceptions.hh"
#include "state_fixture.hh"
#include "vimo/lifetime/finally.hh"

namespace {

using engine_test::StateFixture;

engine::LinkTransaction link(std::uint32_t id, const std::string& name) {
  std::string title = name;
  return engine::LinkTransaction(id, title, 0, name, boost::none, 1, 10, 0, vimo::UUID(), "", "",
                                 false);
}

TEST_F(StateFixture, DeliveriesQueueOnePerHandlerAndRunInOrder) {
  with_state([](engine::State& state) {
    std::vector<std::string> seen;
    state.deliver(link(1, "unheard"));  // no handler: nothing queued
    EXPECT_TRUE(state.deliveries.empty());
    state.add_callback<engine::LinkTransaction>(
        [&](const engine::LinkTransaction& l) { seen.push_back("a" + *l.label); });
    state.add_callback<engine::LinkTransaction>(
        [&](const engine::LinkTransaction& l) { seen.push_back("b" + *l.label); });
    state.add_callback<engine::UserPresence>([&](const engine::UserPresence& p) {
      seen.push_back("presence " + std::to_string(p.user));
      // A handler that causes a delivery: it runs in the same drain.
      state.deliver(link(3, "late"));
    });
    {
      // The record lives in its own block and is gone before the queue is drained, so a queued
      // entry that merely referred to it would dangle.
      engine::LinkTransaction record = link(2, "x");
      state.deliver(record);
      *record.label = "changed";  // the queued copies keep their own
    }
    state.deliver(engine::UserPresence(5, true));
    // Two link handlers give two entries for the one link record, and the presence handler gives
    // the third.
    EXPECT_EQ(state.deliveries.size(), 3u);
    state.run_deliveries();
    // The link delivered from inside the presence handler joins the end of the queue, so "alate"
    // and "blate" come after "presence 5" without a second drain.
    EXPECT_EQ(seen, (std::vector<std::string>{"ax", "bx", "presence 5", "alate", "blate"}));
    EXPECT_TRUE(state.deliveries.empty());

    // A throwing handler leaves the rest queued for the next drain.
    state.add_callback<engine::ContactRemoved>(
        [](const engine::ContactRemoved&) { throw std::runtime_error("handler"); });
    seen.clear();
    state.deliver(engine::ContactRemoved(9));
    state.deliver(link(4, "after"));
    EXPECT_THROW(state.run_deliveries(), std::runtime_error);
    // Three entries were queued: one removal and two links. The throwing entry has already left
    // the queue, so two remain and the next drain does not throw again.
    EXPECT_EQ(state.deliveries.size(), 2u);
    EXPECT_TRUE(seen.empty());
    state.run_deliveries();
    EXPECT_EQ(seen, (std::vector<std::string>{"aafter", "bafter"}));
  });
}

TEST_F(StateFixture, RestoreWritesTheDocumentAndReplacesFeatures) {
  with_state([&](engine::State& state) {
    vimo::json::Object doc;
    doc["extra_switch"] = true;
    doc["feats_map"] = vimo::json::Object{{"k", std::string("v")}};
    state.restore(doc);
    // The document's member names differ from the fields they fill: extra_switch sets
    // second_switch, and transfer_amount sets option_value.
    EXPECT_TRUE(state.settings.second_switch);
    EXPECT_EQ(state.features.at("k"), "v");
    // The notification queue's static accessor must show the same map, so restore() has to update
    // both places.
    EXPECT_EQ(engine::NotificationQueue::features().at("k"), "v");

    // Without the features member the map stays.
    state.restore(vimo::json::Object{{"transfer_amount", std::int64_t(5)}});
    EXPECT_EQ(state.settings.option_value, 5);
    EXPECT_EQ(state.features.size(), 1u);
    // The serializer's form of a map: pairs.
    state.restore(vimo::json::Object{
        {"feats_map", vimo::json::Array{vimo::json::Array{std::string("p"), std::string("q")}}},
        {"transfer_amount", std::int64_t(5)}});
    // The new map replaces the old one instead of merging with it: the earlier "k" entry is gone.
    EXPECT_EQ(state.features, (std::unordered_map<std::string, std::string>{{"p", "q"}}));
    std::ifstream in(state.config.state_file());
    std::stringstream text;
    text << in.rdbuf();
    // The search text includes the space after the colon, so it depends on the layout the state
    // file is written in.
    EXPECT_NE(text.str().find("\"transfer_amount\": 5"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("feats_map"), std::string::npos);

    // A field of the wrong type raises and the file keeps the last document.
    EXPECT_ANY_THROW(state.restore(vimo::json::Object{{"extra_switch", std::string("no")}}));

    state.pending_codes.push_back({"CODE-1", true});
    state.save_pending_codes();
    std::ifstream codes(state.config.data_directory + "/redeem_pending.json");
    std::stringstream codes_text;
    codes_text << codes.rdbuf();
    EXPECT_NE(codes_text.str().find("CODE-1"), std::string::npos);
  });
}

TEST_F(StateFixture, DownloadDirectoryRefusalsAndTheLoginGuard) {
  with_state([&](engine::State& state) {
    // With false the guard hands back the State's own client even though nobody is signed in; with
    // true the same situation throws.
    EXPECT_EQ(&state.require_logged_in(false), &state.client);
    try {
      state.require_logged_in(true);
      ADD_FAILURE();
    } catch (const engine::Error& e) {
      EXPECT_EQ(e.code, engine::codes::not_logged_in);
    }
    std::string before = state.download_directory;
    // The temporary stream closes at the end of this statement, so the file is on disk before its
    // path is tried as a directory.
    std::ofstream((home / "file").string()) << "x";
    for (const std::string& bad : {(home / "file").string(), (home / "missing").string()}) {
      try {
        state.set_download_directory(bad, true);
        ADD_FAILURE() << bad;
      } catch (const engine::Error& e) {
        EXPECT_EQ(e.code, 0);
      }
      // Checked after each refusal: a rejected path must not replace the directory in use.
      EXPECT_EQ(state.download_directory, before);
    }
    state.set_download_directory(home.string(), true);
    EXPECT_EQ(state.download_directory, home.string());
  });
}

TEST_F(StateFixture, ATeardownTerminatedMidwayStillEndsWhatUsesTheState) {
  engine::Configuration config(true, true, 0, boost::none, boost::none, boost::none);
  sched::Scheduler scheduler;
  bool slow_end_started = false;
  int running = 0;
  bool sign_in_ended = false;
  bool destroyed = false;
  sched::Thread destroyer(
      scheduler, "destroyer",
      [&] {
        // The State belongs to this thread, so its destructor runs here and can be suspended while
        // it waits for the threads it ends.
        auto state = std::make_unique<engine::State>(config);
        // The first thing the teardown ends takes a while to end; the
        // sign-in, the last, would go on using the State.
        state->forced_logout_thread = std::make_unique<sched::Thread>(
            scheduler, "forced sign-out",
            [&] {
              // Counted on entry to each body, so the destroyer starts the teardown only once both
              // threads are inside their loops.
              ++running;
              try {
                for (;;) sched::sleep(sched::duration_seconds(60));
              } catch (const sched::Terminate&) {
                // The flag tells the terminator that the teardown is now waiting on this thread.
                // The extra second of sleep keeps that window open long enough for the destroyer
                // to be terminated inside it, and the rethrow then lets this thread end.
                slow_end_started = true;
                sched::sleep(sched::duration_seconds(1));
                throw;
              }
            },
            false);
        state->login_thread = std::make_unique<sched::Thread>(
            scheduler, "login",
            [&] {
              ++running;
              // Runs as the termination unwinds this body, so the flag shows that the sign-in
              // thread really ended, not merely that it was asked to.
              vimo::SafeFinally ended([&] { sign_in_ended = true; });
              for (;;) sched::sleep(sched::duration_seconds(60));
            },
            false);
        while (running < 2) sched::yield();
        // The destroyer's own termination arrives during this call. The destructor must finish
        // ending the sign-in thread regardless, and the next line is reached only if the exception
        // does not escape from here.
        state.reset();
        destroyed = true;
        // The termination held back during the teardown must be raised at this yield, which leaves
        // the failure below unreached.
        sched::yield();
        ADD_FAILURE() << "the termination was not handed back";
      },
      false);
  sched::Thread terminator(
      scheduler, "terminator",
      [&] {
        // The wall-clock limit turns a teardown that never reaches the slow thread into a failed
        // expectation instead of an endless loop.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!slow_end_started && std::chrono::steady_clock::now() < limit) sched::yield();
        EXPECT_TRUE(slow_end_started);
        destroyer.terminate();
      },
      false);
  // The threads capture this function's locals by reference, and the flags are read after run()
  // returns, once the threads have done their work.
  scheduler.run();
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(sign_in_ended);
}

}  // namespace
