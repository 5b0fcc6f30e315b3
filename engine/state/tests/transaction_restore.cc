// Snapshots saved by transactions and restored at login.
#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem.hpp>

#include "engine/error.hh"
#include "engine/state/state.hh"
#include "engine/transactions/machines.hh"
#include "engine/transactions/transaction.hh"
#include "server/records/link_transaction.hh"
#include "server/records/peer_transaction.hh"
#include "state_fixture.hh"

namespace {

using engine_test::StateFixture;
namespace bfs = boost::filesystem;

std::vector<bfs::path> entries(const bfs::path& dir) {
  std::vector<bfs::path> list;
  if (bfs::exists(dir))
    for (const auto& e : bfs::directory_iterator(dir)) list.push_back(e.path());
  return list;
}

TEST_F(StateFixture, SnapshotSavedAndRestored) {
  with_state([&](engine::State& state) {
    sign_in(state);
    engine::Transaction& sent = state.send_files("bob", {"/data/a", "/data/b"}, "two files");
    sent.upload_session = "upload-7";
    sent.set_prepared(true);
    std::uint32_t link_id = state.create_link({"/data/c"}, "a link", true);
    auto link_record = state.transactions.at(link_id)->record;
    std::string sent_record_text = vimo::format_string("%s", *sent.record);
    std::uint32_t old_id = sent.id;

    // A new transaction's first snapshot is written off the engine thread,
    // and at the latest when the transaction goes.
    state.clear_transactions();
    EXPECT_EQ(entries(state.config.transactions_directory("me")).size(), 2u);
    state.restore_transactions();
    ASSERT_EQ(state.transactions.size(), 2u);
    for (auto& [id, t] : state.transactions) {
      EXPECT_GT(id, link_id);  // ids are never reused
      if (auto peer = std::dynamic_pointer_cast<server::PeerTransaction>(t->record)) {
        EXPECT_EQ(vimo::format_string("%s", *peer), sent_record_text);
        EXPECT_EQ(peer->recipient_id, "bob");
        EXPECT_EQ(t->sent_here, 1);
        EXPECT_EQ(*t->files, (engine::Transaction::Files{"/data/a", "/data/b"}));
        EXPECT_EQ(*t->message, "two files");
        EXPECT_EQ(*t->upload_session, "upload-7");
        EXPECT_TRUE(t->prepared);
        EXPECT_EQ(t->transfer_machine->origin, "peer-send resume");
      } else {
        auto link = std::dynamic_pointer_cast<server::LinkTransaction>(t->record);
        ASSERT_TRUE(link);
        EXPECT_TRUE(link->option_flag && *link->option_flag);
        EXPECT_EQ(t->transfer_machine->origin, "link-send new");
        EXPECT_FALSE(t->upload_session);
      }
    }
    (void)old_id;
  });
}

TEST_F(StateFixture, RestoreSetsAsideWhatDoesNotDecodeAndKeepsWhatTheServerFailed) {
  with_state([&](engine::State& state) {
    sign_in(state);
    bfs::path dir = state.config.transactions_directory("me");
    bfs::path quarantine = bfs::path(state.config.user_data_directory("me")) / "quarantine";
    auto write = [&](const std::string& name, const std::string& text) {
      bfs::create_directories(dir / name);
      std::ofstream((dir / name / "transaction_state.json").string()) << text;
    };
    // Two snapshots of one server transaction, a third one with an id the
    // synchronisation does not hold (the server is asked, and fails).
    auto record = std::make_shared<server::PeerTransaction>("bob", "bob", vimo::UUID(), "me");
    record->id = "srv-dup";
    state.sync_result->transactions[record->id] = *record;
    // Each snapshot is on disk once its transaction has gone.
    const auto made = [&](std::uint32_t id, const engine::Transaction::Record& r) {
      engine::Transaction t(state, id, r, state.identity, false, true);
      return t.directory;
    };
    for (const char* name : {"a-first", "b-second"}) {
      const bfs::path made_in = made(1000, record);
      bfs::create_directories(dir / name);
      bfs::copy_file(made_in / "transaction_state.json", dir / name / "transaction_state.json");
      bfs::remove_all(made_in);
    }
    auto unknown = std::make_shared<server::PeerTransaction>(*record);
    unknown->id = "srv-unknown";
    bfs::rename(made(1001, unknown), dir / "c-unknown");
    write("d-garbage", "{\"data\": ");
    write("e-empty", "");
    write("f-array", "[]");
    bfs::create_directories(dir / "g-no-file");
    write("h-unknown-status", R"({"data": {"type": "PeerTransaction"}, "sender": false})");
    // A read-only file does not stop a folder from moving aside.
    write("i-readonly", "garbage");
    bfs::permissions(dir / "i-readonly" / "transaction_state.json", bfs::owner_read);

    int asked = service->requests;
    state.restore_transactions();
    EXPECT_GT(service->requests, asked);  // the server was asked about srv-unknown
    ASSERT_EQ(state.transactions.size(), 1u);
    EXPECT_EQ(state.transactions.begin()->second->directory, dir / "a-first");
    std::set<std::string> kept, aside;
    for (const auto& p : entries(dir)) kept.insert(p.filename().string());
    for (const auto& p : entries(quarantine)) aside.insert(p.filename().string());
    EXPECT_EQ(kept, (std::set<std::string>{"a-first", "c-unknown"}));
    EXPECT_EQ(aside, (std::set<std::string>{"b-second", "d-garbage", "e-empty", "f-array",
                                            "g-no-file", "h-unknown-status", "i-readonly"}));
  });
}

// An ended transaction's folder moves out of the transactions folder before
// it is removed: a removal that the process's end cut short leaves nothing
// that the next restore would read as a damaged transaction, and the next
// restore finishes it.
TEST_F(StateFixture, RestoreFinishesRemovalsThatWereCutShort) {
  with_state([&](engine::State& state) {
    sign_in(state);
    const bfs::path removing = state.config.removing_directory("me");
    const bfs::path quarantine = bfs::path(state.config.user_data_directory("me")) / "quarantine";
    bfs::create_directories(removing / "tx-cut" / "copies" / "deep");
    std::ofstream((removing / "tx-cut" / "copies" / "deep" / "a.txt").string()) << "a";
    bfs::permissions(removing / "tx-cut" / "copies" / "deep", bfs::owner_read | bfs::owner_exe);
    state.restore_transactions();
    EXPECT_TRUE(entries(removing).empty());
    EXPECT_TRUE(entries(quarantine).empty());
    EXPECT_TRUE(state.transactions.empty());
  });
}

TEST_F(StateFixture, UserIdsThatAreNoPathComponentAreRefused) {
  with_state([&](engine::State& state) {
    sign_in(state, "../x");
    EXPECT_THROW(state.restore_transactions(), engine::InvalidIdentifier);
    EXPECT_THROW(state.send_files("bob", {"/a"}, ""), engine::InvalidIdentifier);
    EXPECT_TRUE(state.transactions.empty());
    EXPECT_FALSE(bfs::exists(bfs::path(state.config.data_directory) / "x"));
    EXPECT_FALSE(bfs::exists(bfs::path(state.config.data_directory) / "users" / "x"));
  });
}

}  // namespace
