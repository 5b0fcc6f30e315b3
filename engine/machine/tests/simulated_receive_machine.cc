/*
 * Takes simulated receptions from the offer to their end in a coroutine, with a StandInHost in
 * place of the client state and real folders on disk. The fixture lays out a gift of two files;
 * each test builds a BuiltinTransaction on it, yields until the machine waits for the user, then
 * accepts or rejects. The outcome is read from three places: the transaction's status, the
 * download folder and the events the host's queue handed on. The last need a turn for the other
 * coroutines before they are looked at.
 */
#include "engine/machine/simulated_receive_machine.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "engine/transactions/builtin_transaction.hh"
#include "sched/core/wait.hh"
#include "sched/tests/helpers.hh"
#include "server/records/peer_transaction.hh"
#include "server/records/user.hh"
#include "stand_in_host.hh"

namespace {

namespace bfs = boost::filesystem;
namespace state = engine::machine::transaction_state;
namespace slot = engine::event_slot;
using engine_test::StandInHost;
using sched::testing::run_coroutine;

std::string read_file(const bfs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class BuiltinReception : public ::testing::Test {
 protected:
  // One file lies at the top and one in a subfolder, so a copy that does not go down into folders
  // fails the acceptance test.
  void SetUp() override {
    base = bfs::temp_directory_path() / bfs::unique_path("builtin-reception-%%%%%%%%");
    bfs::create_directories(base / "gift" / "sub");
    std::ofstream((base / "gift" / "a").string()) << "12345";
    std::ofstream((base / "gift" / "sub" / "b").string()) << "678";
  }
  void TearDown() override {
    boost::system::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail a test that passed.
    bfs::remove_all(base, ignored);
  }
  /// Lets the machine run until it waits for the user's decision.
  static void wait_for_decision(const engine::Transaction& t) {
    // Limited to 100 turns: a machine that never comes to wait lets the test go on to its
    // expectations instead of hanging it.
    for (int turn = 0; t.status != state::waiting && turn < 100; ++turn) sched::yield();
  }
  /// The events of `slots` the host's queue handed on, by slot, in order.
  static std::vector<std::int32_t> slots_seen(const StandInHost& host,
                                              const std::vector<std::int32_t>& slots) {
    std::vector<std::int32_t> seen;
    // Other slots are dropped but repeats are kept, so a check of the size also catches an event
    // that was sent twice.
    for (const auto& e : host.events)
      if (std::find(slots.begin(), slots.end(), e.slot) != slots.end()) seen.push_back(e.slot);
    return seen;
  }

  const server::User sender{"tolvane", "Tolvane", "", "ok", {}, ""};
  bfs::path base;
};

TEST_F(BuiltinReception, AnAcceptedOfferIsCopiedIntoTheDownloadFolderAndFinishes) {
  run_coroutine([&] {
    StandInHost host(base / "client");
    engine::BuiltinTransaction t(host, 1, sender, (base / "gift").string(), 0);
    // The cast is to a reference, so a transaction that made another kind of machine throws
    // std::bad_cast here.
    auto& machine = dynamic_cast<engine::machine::BuiltinReceiveMachine&>(*t.transfer_machine);
    wait_for_decision(t);
    EXPECT_EQ(t.status, state::waiting);
    t.accept();
    machine.join();
    EXPECT_EQ(t.status, state::finished);
    const bfs::path received = bfs::path(host.download_folder()) / "gift";
    EXPECT_EQ(read_file(received / "a"), "12345");
    EXPECT_EQ(read_file(received / "sub" / "b"), "678");
    EXPECT_EQ(host.shown.back(), state::finished);
    // The end of the machine's coroutine does not mean that the queue has handed its events on;
    // the others get a turn first.
    sched::testing::let_others_run();
    // The offer first, then the acceptance's mark.
    const auto seen = slots_seen(host, {slot::peer_transfer_summary, slot::transfer_mark});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], slot::peer_transfer_summary);
    EXPECT_EQ(seen[1], slot::transfer_mark);
  });
}

TEST_F(BuiltinReception, ARejectedOfferEndsRejectedAndCopiesNothing) {
  run_coroutine([&] {
    StandInHost host(base / "client");
    engine::BuiltinTransaction t(host, 1, sender, (base / "gift").string(), 0);
    auto& machine = dynamic_cast<engine::machine::BuiltinReceiveMachine&>(*t.transfer_machine);
    wait_for_decision(t);
    machine.reject();
    machine.join();
    EXPECT_EQ(t.status, state::rejected);
    EXPECT_FALSE(bfs::exists(bfs::path(host.download_folder()) / "gift"));
    sched::testing::let_others_run();
    // The offer first; then the rejection's result, once, marked as made up.
    const auto seen = slots_seen(host, {slot::peer_transfer_summary, slot::transfer_server_result});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.front(), slot::peer_transfer_summary);
    for (const auto& e : host.events)
      if (e.slot == slot::transfer_server_result) {
        EXPECT_EQ(e.number, server::status_rejected);
        EXPECT_TRUE(e.flags.front());
      }
    EXPECT_FALSE(t.reason.empty());
  });
}

TEST_F(BuiltinReception, AMachineThatGoesAsItEndsStillRemovesItsWorkingFolder) {
  run_coroutine([&] {
    StandInHost host(base / "client");
    auto t =
        std::make_unique<engine::BuiltinTransaction>(host, 1, sender, (base / "gift").string(), 0);
    wait_for_decision(*t);
    // Copied, since the transaction is gone by the time the folder is checked.
    const bfs::path working = t->directory;
    // Polled rather than joined: join() would return only after the clean-up, and the test needs
    // the moment between the shown state and the removed folder.
    t->accept();
    // Looked at on every pass, so that the end is caught as it shows.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (t->status != state::finished && std::chrono::steady_clock::now() < limit) sched::yield();
    ASSERT_EQ(t->status, state::finished);
    // The engine stops the moment the transfer shows as finished, while
    // its end still cleans up (it waits for the pool to remove its saved
    // records).
    t.reset();
    // No turn is given to other coroutines after the reset, so the folder has to be gone when the
    // destructor returns.
    EXPECT_FALSE(bfs::exists(working));
  });
}

}  // namespace
