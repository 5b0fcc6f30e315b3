/*
 * Checks how a transaction picks its transfer machine, how it takes over the server's records, and
 * what it tells the interface and writes to disk. The tests build records by hand and give them
 * either to a Transaction directly or to the State, which finds transactions by the record's id.
 * Snapshots are written off the engine thread, so a test calls wait_saved() before it looks for
 * the file, and run_deliveries() before it reads a delivery count. Server status numbers and the
 * engine's own state numbers are two different scales, and both appear in the expectations.
 */
#include "engine/transactions/transaction.hh"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "engine/error.hh"
#include "engine/reports/notification_queue.hh"
#include "engine/state/state.hh"
#include "engine/transactions/builtin_transaction.hh"
#include "engine/transactions/machines.hh"
#include "sched/core/wait.hh"
#include "sched/sync/counter.hh"
#include "sched/sync/scope.hh"
#include "server/records/link_transaction.hh"
#include "server/records/peer_transaction.hh"
#include "state_fixture.hh"

namespace {

using engine_test::StateFixture;
namespace bfs = boost::filesystem;

TEST(TransactionStatus, TableAndUnknownStatuses) {
  // Pairs of server status and engine state. The scales cross, so one can't stand in for the
  // other: server 6 is state 9, server 7 is state 8, and server 4 and 9 both become state 7.
  const std::pair<int, int> table[] = {{0, 1}, {1, 1},  {2, 1}, {10, 1}, {998, 1}, {999, 1},
                                       {4, 7}, {5, 10}, {6, 9}, {7, 8},  {8, 11},  {9, 7}};
  for (auto [server, machine] : table) EXPECT_EQ(engine::status_from_server(server), machine);
  // 3 is a gap inside the known range; 11, -1, 997 and 1000 lie just outside its two blocks.
  for (int unknown : {3, 11, -1, 997, 1000})
    EXPECT_THROW(engine::status_from_server(unknown), engine::UnknownStatus) << unknown;
}

// Gives a transaction without a machine the text "none", so the tables can compare one string in
// every case.
std::string origin(const engine::Transaction& t) {
  return t.transfer_machine ? t.transfer_machine->origin : std::string("none");
}

// The interface records delivered since the last call.
struct Deliveries {
  int peer = 0;
  int link = 0;
  // The callbacks hold this object's address; a copy would keep its own counts at whatever they
  // were when it was made.
  explicit Deliveries(engine::State& state) {
    state.add_callback<engine::PeerTransaction>([this](const engine::PeerTransaction&) { ++peer; });
    state.add_callback<engine::LinkTransaction>([this](const engine::LinkTransaction&) { ++link; });
  }
};

// Builds a Transaction directly for each row, from a server record or from a snapshot, and
// compares the machine's origin, the reason, the sent_here mark, the saved file and the number of
// deliveries.
TEST_F(StateFixture, MachineChoiceTable) {
  with_state([&](engine::State& state) {
    sign_in(state);
    Deliveries seen(state);
    const vimo::UUID here = state.current_device().id;
    const vimo::UUID elsewhere = vimo::UUID::random();
    struct Case {
      const char* name;
      bool link;
      // "me" is the signed-in user; other names stand for other people.
      const char* sender;
      bool from_here;
      const char* recipient;
      // Copied to the record's has_extra.
      bool storage;
      // A server status number, not an engine state.
      int status;
      bool snapshot;  // reloaded from a snapshot (with sent_here as from_here)
      const char* expected;
      bool reason;  // a reason is filled in
      bool saved;
      int delivered;  // interface records
    };
    // Neighbouring rows differ in few columns, which shows what decides. Storage turns "bob to me"
    // from peer-receive into cloud-receive, but leaves my own record from elsewhere at
    // peer-receive until it is reloaded from a snapshot. A reason is expected only where a record
    // says it was sent from here and no snapshot backs it, and the machine is a "restore local"
    // one. No snapshot row saves again or delivers anything.
    const Case cases[] = {
        // Restored from the server's record.
        {"mine, storage, rejected", false, "me", false, "bob", true, 9, false, "none", false, false,
         0},
        {"mine from here", false, "me", true, "bob", false, 1, false, "peer-send restore local",
         true, true, 0},
        {"mine from elsewhere to me", false, "me", false, "me", false, 1, false, "peer-receive",
         false, true, 0},
        {"mine from elsewhere to me, storage", false, "me", false, "me", true, 1, false,
         "peer-receive", false, true, 0},
        {"mine from elsewhere to bob", false, "me", false, "bob", false, 2, false,
         "peer-send restore", false, true, 0},
        {"bob to me, storage", false, "bob", false, "me", true, 1, false, "cloud-receive", false,
         true, 0},
        {"bob to me", false, "bob", false, "me", false, 1, false, "peer-receive", false, true, 0},
        {"bob to carol", false, "bob", false, "carol", false, 1, false, "none", false, true, 0},
        {"link of another device", true, "me", false, "", false, 1, false, "link-send restore",
         false, true, 1},
        {"link made here, canceled", true, "me", true, "", false, 4, false, "link-send restore",
         false, true, 1},
        {"link made here", true, "me", true, "", false, 1, false, "link-send restore local", true,
         false, 0},
        // Reloaded from this device's snapshot.
        {"snapshot: mine to me elsewhere, storage", false, "me", false, "me", true, 1, true,
         "cloud-receive", false, false, 0},
        {"snapshot: mine to me elsewhere", false, "me", false, "me", false, 1, true, "peer-receive",
         false, false, 0},
        {"snapshot: sent here", false, "me", true, "bob", false, 2, true, "peer-send resume", false,
         false, 0},
        {"snapshot: mine from elsewhere to bob", false, "me", false, "bob", false, 2, true,
         "peer-send restore", false, false, 0},
        {"snapshot: rejected cloud of mine", false, "me", false, "bob", true, 9, true, "none",
         false, false, 0},
        {"snapshot: bob's rejected cloud", false, "bob", false, "me", true, 9, true,
         "cloud-receive", false, false, 0},
        {"snapshot: link made here", true, "me", true, "", false, 1, true, "link-send new", false,
         false, 0},
        {"snapshot: link of another device", true, "me", false, "", false, 1, true,
         "link-send restore", false, false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::shared_ptr<server::Transaction> record;
      if (c.link) {
        auto link = std::make_shared<server::LinkTransaction>();
        link->sender_id = c.sender;
        record = link;
      } else {
        record = std::make_shared<server::PeerTransaction>(c.sender, c.sender, vimo::UUID(),
                                                           c.recipient);
      }
      // The sending device, together with the sender, tells whether the transfer started here.
      record->sender_device_id = c.from_here ? here : elsewhere;
      record->status = static_cast<server::TransactionStatus>(c.status);
      record->has_extra = c.storage;
      // A new id for each row, so that an entry an earlier row left in sync_result can't be taken
      // for this one's.
      record->id = "srv-" + std::to_string(++n);
      // The callbacks stay connected for the whole table, so the counts start again at zero for
      // each row.
      seen.peer = seen.link = 0;
      std::unique_ptr<engine::Transaction> t;
      if (c.snapshot) {
        // The cast holds because a row that is not a link made a PeerTransaction above.
        if (!c.link)
          state.sync_result->transactions[record->id] =
              *std::static_pointer_cast<server::PeerTransaction>(record);
        bfs::path dir = home / ("snap-" + std::to_string(n));
        engine::TransactionSnapshot snapshot(c.from_here, record, false,
                                             engine::Transaction::Files{"/tmp/a"},
                                             std::string("hi"), boost::none);
        t = std::make_unique<engine::Transaction>(state, 100 + n, snapshot, dir, state.identity);
      } else {
        t = std::make_unique<engine::Transaction>(state, 100 + n, record, state.identity, false,
                                                  false);
      }
      // Brings the constructor's own deliveries into the counts before they are compared.
      state.run_deliveries();
      EXPECT_EQ(origin(*t), c.expected);
      EXPECT_EQ(!t->reason.empty(), c.reason) << t->reason;
      EXPECT_EQ(seen.peer + seen.link, c.delivered);
      // sent_here needs both my user and this device: "mine from elsewhere to me" has the right
      // user but the wrong device, and gives 0.
      EXPECT_EQ(t->sent_here, c.from_here && std::string(c.sender) == "me" ? 1 : 0);
      // The snapshot is written off the engine thread; meanwhile the
      // machine may run and deliver records of its own, which go here.
      t->wait_saved();
      EXPECT_EQ(bfs::exists(t->state_file), c.saved);
      // Without this, records the machine queued during the wait would be counted in the next row.
      state.run_deliveries();
    }

    // Detached and quiet: no machine, nothing delivered, nothing saved.
    auto record = std::make_shared<server::PeerTransaction>("bob", "bob", elsewhere, "me");
    record->id = "srv-detached";
    seen.peer = 0;
    // The last two arguments are detached and quiet. Both transactions are detached and so have no
    // machine, but only the second may deliver, which makes the single delivery counted below its
    // own.
    engine::Transaction quiet(state, 200, record, state.identity, true, true);
    engine::Transaction loud(state, 201, record, state.identity, true, false);
    state.run_deliveries();
    EXPECT_EQ(origin(quiet), "none");
    EXPECT_EQ(seen.peer, 1);
    EXPECT_FALSE(bfs::exists(quiet.state_file));
  });
}

// Takes one outgoing, one detached and one running transaction through the calls each must accept
// or refuse.
TEST_F(StateFixture, TransactionOperations) {
  with_state([&](engine::State& state) {
    sign_in(state);
    Deliveries seen(state);
    engine::Transaction& sending = state.send_files("bob", {"/tmp/x"}, "hello");
    EXPECT_EQ(origin(sending), "peer-send new");
    // The interface gets the new send at once, before the service knows it.
    state.run_deliveries();
    EXPECT_EQ(seen.peer, 1);
    sending.wait_saved();
    EXPECT_TRUE(bfs::exists(sending.state_file));
    // A plain try block instead of EXPECT_THROW, because the error's operation is checked too;
    // ADD_FAILURE catches the case where the call returns normally. A transfer being sent can't be
    // accepted by its sender.
    try {
      sending.accept();
      ADD_FAILURE();
    } catch (const engine::TransactionError& e) {
      EXPECT_EQ(e.operation, engine::TransactionError::Operation::accept);
    }
    // Only a link can be deleted as one; this is a transfer to a person.
    try {
      sending.delete_link();
      ADD_FAILURE();
    } catch (const engine::TransactionError& e) {
      EXPECT_EQ(e.operation, engine::TransactionError::Operation::delete_link);
    }

    int emitted = 0;
    sending.status_changed.connect([&](int) { ++emitted; });
    sending.set_status(0);  // the status it has: nothing happens
    EXPECT_EQ(emitted, 0);
    sending.set_status(2);
    EXPECT_EQ(emitted, 1);
    state.run_deliveries();
    // The count goes from 1 to 2, so setting the status it already had brought no delivery either.
    EXPECT_EQ(seen.peer, 2);

    // A detached transfer whose blocks are stored stays so when the server
    // says "created" again; a deleted one gets a reason once.
    auto record = std::make_shared<server::PeerTransaction>("bob", "bob", vimo::UUID(), "me");
    record->id = "srv-x";
    record->status = server::status_stored;
    // The transaction keeps the pointer and not a copy: the checks below read its changes through
    // record.
    engine::Transaction detached(state, 300, record, state.identity, true, true);
    auto fresh = std::make_shared<server::PeerTransaction>(*record);
    // fresh is a separate copy, so changing it does not touch the transaction's record until
    // update() is called.
    fresh->status = server::status_created;
    detached.update(fresh);
    EXPECT_EQ(record->status, server::status_stored);
    EXPECT_EQ(detached.status, 1);
    fresh->status = server::status_deleted;
    detached.update(fresh);
    std::string reason = detached.reason;
    EXPECT_FALSE(reason.empty());
    // The server's deleted status becomes engine state 11.
    EXPECT_EQ(detached.status, 11);
    // The same update again must leave the first reason as it is.
    detached.update(fresh);
    EXPECT_EQ(detached.reason, reason);

    // An update with an unknown status is refused before anything changes.
    fresh->status = static_cast<server::TransactionStatus>(3);
    EXPECT_THROW(detached.update(fresh), engine::UnknownStatus);
    // Still deleted: the status is translated before the record is written, so a refused update
    // leaves no half-changed record.
    EXPECT_EQ(record->status, server::status_deleted);
    // A link record can't update a transfer between people, whatever its status.
    EXPECT_THROW(detached.update(std::make_shared<server::LinkTransaction>()), vimo::Error);

    try {
      detached.cancel(true);
      ADD_FAILURE();
    } catch (const engine::TransactionError& e) {
      EXPECT_EQ(e.operation, engine::TransactionError::Operation::cancel);
    }
    // The refused cancel must not leave its mark: the flag stays clear when there is no machine to
    // carry the cancel out.
    EXPECT_FALSE(detached.canceled);
    EXPECT_TRUE(detached.is_final());
    detached.kick();  // final: nothing to wake

    // A machine that follows the server is told and the snapshot saved.
    auto running_record =
        std::make_shared<server::PeerTransaction>("bob", "bob", vimo::UUID(), "me");
    running_record->id = "srv-run";
    engine::Transaction running(state, 301, running_record, state.identity, false, false);
    // The first save must be over before the file is removed, or the writer could put it back.
    // With the file gone, finding it again at the end proves that an update saved the snapshot.
    running.wait_saved();
    bfs::remove(running.state_file);
    // Only the pause flag opens the pause, and a clear one leaves it open
    // (the service's flag event closes it); the folder flag is no pause.
    struct FlagCase {
      bool folder, paused, opened;
    };
    // The order of the cases matters: folder set and pause clear leaves the barrier closed before
    // the pause case and open after it. The same flags with two results show that update() opens
    // the barrier but never closes it here.
    for (const FlagCase& c :
         {FlagCase{true, false, false}, FlagCase{false, true, true}, FlagCase{true, false, true}}) {
      auto next = std::make_shared<server::PeerTransaction>(*running_record);
      next->status = server::status_accepted;
      next->flag_1 = c.folder;
      next->flag_3 = c.paused;
      running.update(next);
      EXPECT_EQ(running.flag_barrier.opened(), c.opened) << c.folder << c.paused;
    }
    // Accepted by the service still counts as state 1 in the engine, not as its own state 4.
    EXPECT_EQ(running.status, 1);
    running.wait_saved();
    EXPECT_TRUE(bfs::exists(running.state_file));

    // An unknown id throws here, unlike apply_transaction_flag, which lets one pass.
    EXPECT_THROW(state.signal_transaction(999999, true), std::out_of_range);
    state.signal_transaction(sending.id, false);
    // The answer false opens only the barrier for no; whoever waits for a yes is not woken.
    EXPECT_TRUE(sending.no_barrier.opened());
    EXPECT_FALSE(sending.yes_barrier.opened());
  });
}

// Feeds records to the State by its three ways in, single updates, flag events and synchronised
// lists, and checks which of them add a transaction.
TEST_F(StateFixture, ServerReportsCreateOrUpdateTransactions) {
  with_state([&](engine::State& state) {
    sign_in(state);
    Deliveries seen(state);
    auto record = std::make_shared<server::PeerTransaction>("bob", "bob", vimo::UUID(), "me");
    record->id = "srv-event";
    state.on_transaction_update(record);
    ASSERT_EQ(state.transactions.size(), 1u);
    state.run_deliveries();
    EXPECT_EQ(seen.peer, 1);
    // Same id, new object: the State must match by id and update the transaction it has, so the
    // size stays 1.
    auto again = std::make_shared<server::PeerTransaction>(*record);
    again->status = server::status_accepted;
    state.on_transaction_update(again);
    EXPECT_EQ(state.transactions.size(), 1u);

    // A record the engine cannot take over is dropped and reported.
    auto broken = std::make_shared<server::PeerTransaction>(*record);
    broken->id = "srv-broken";
    broken->status = static_cast<server::TransactionStatus>(3);
    // The count is taken first because signing in and the earlier updates may have made requests
    // of their own.
    int asked = service->requests;
    state.on_transaction_update(broken);
    EXPECT_EQ(service->requests, asked + 1);  // reported as failed (and refused)
    EXPECT_EQ(state.transactions.size(), 1u);
    EXPECT_EQ(state.find_transaction("srv-broken"), nullptr);

    // Unlike a record's pause flag, the flag event works both ways: true opens the barrier and
    // false closes it.
    state.apply_transaction_flag("srv-event", true);
    EXPECT_TRUE(state.find_transaction("srv-event")->flag_barrier.opened());
    state.apply_transaction_flag("srv-event", false);
    EXPECT_FALSE(state.find_transaction("srv-event")->flag_barrier.opened());
    // A flag for an unknown id must simply return; an exception escaping from here would fail the
    // test.
    state.apply_transaction_flag("srv-unknown", true);

    // The lists of a synchronisation: a final one is detached, quiet is quiet.
    std::unordered_map<std::string, server::PeerTransaction> list;
    server::PeerTransaction done("bob", "bob", vimo::UUID(), "me");
    done.id = "srv-done";
    done.status = server::status_failed;
    list.emplace(done.id, done);
    seen.peer = 0;
    // The second argument makes the merge quiet: the ended transaction is added without a machine,
    // and the interface hears nothing of it.
    state.merge_peer_transactions(list, true);
    state.run_deliveries();
    ASSERT_NE(state.find_transaction("srv-done"), nullptr);
    EXPECT_EQ(state.find_transaction("srv-done")->transfer_machine, nullptr);
    EXPECT_EQ(seen.peer, 0);

    // Set after an earlier merge on the same State, so the switch has to take effect at the merge
    // itself and not only when the State is made.
    vimo::os::setenv("TOLVANE_NO_PEER_TXN_MERGE", "1", true);
    list.begin()->second.id = "srv-other";
    std::unordered_map<std::string, server::PeerTransaction> other{{"srv-other", done}};
    other.begin()->second.id = "srv-other";
    state.merge_peer_transactions(other, false);
    EXPECT_EQ(state.find_transaction("srv-other"), nullptr);
    // The environment belongs to the whole process; left set, the variable would switch off
    // merging for later tests that rely on it.
    vimo::os::unsetenv("TOLVANE_NO_PEER_TXN_MERGE");
  });
}

// Loads ended records through a quiet merge and checks the two texts made from each: the reason,
// and the refusal behind it if there was one.
TEST_F(StateFixture, AnEndedTransactionTakesTheReasonItsRecordKeeps) {
  with_state([&](engine::State& state) {
    sign_in(state);
    const vimo::UUID here = state.current_device().id;
    const vimo::UUID there = vimo::UUID::random();
    // The cause, the bytes needed and the bytes free, in the order the expected texts show them.
    const server::Refusal room{"no_room", 200000000, 52428800};
    const server::Refusal read_only{"unwritable", 0, 0};
    // A cause the engine has no text for, which must fall back to the general "could not store the
    // files".
    const server::Refusal later{"a later cause", 0, 0};
    // The end_ members go into the record; reason and refusal are what the transaction must show
    // for them.
    struct Row {
      const char* name;
      server::TransactionStatus status;
      vimo::UUID end_device;
      std::string end_reason;
      std::string reason;
      boost::optional<server::Refusal> end_refusal = boost::none;
      std::string refusal = "";
    };
    // The two amounts add up to what the refusal says is needed: 183222784 + 16777216 = 200000000.
    const char* const no_room_here =
        "not enough room in /home/me: 183222784 bytes are still to come and 16777216 must stay "
        "free, but 52428800 bytes are free";
    // The device that ended the transfer decides the wording. Ended here, the record's own reason
    // is shown as it is, even if empty. Ended there, a fixed text replaces it, so "a file changed"
    // becomes "failed on the other side", unless a refusal explains more. A nil device or a
    // finished transfer gives no reason at all.
    const std::vector<Row> rows = {
        {"failed here", server::status_failed, here, "a file changed", "a file changed"},
        {"canceled here", server::status_canceled, here, "canceled on this device",
         "canceled on this device"},
        {"declined here", server::status_rejected, here, "", ""},
        {"failed there", server::status_failed, there, "a file changed",
         "failed on the other side"},
        {"canceled there by an older peer", server::status_canceled, there, "not enough room",
         "canceled on the other side"},
        {"declined there", server::status_rejected, there, "", "the recipient declined it"},
        {"a service that keeps no end", server::status_failed, vimo::UUID(), "", ""},
        {"finished", server::status_finished, there, "", ""},
        {"refused here", server::status_canceled, here, no_room_here, no_room_here, room,
         no_room_here},
        {"refused there for want of room", server::status_canceled, there, "",
         "refused on the other side: not enough room: 200000000 bytes are needed, 52428800 bytes "
         "are free",
         room, "not enough room: 200000000 bytes are needed, 52428800 bytes are free"},
        {"refused there for a folder", server::status_canceled, there, "",
         "refused on the other side: its download folder cannot be written", read_only,
         "its download folder cannot be written"},
        {"refused there for a later cause", server::status_canceled, there, "",
         "refused on the other side: its device could not store the files", later,
         "its device could not store the files"},
    };
    std::unordered_map<std::string, server::PeerTransaction> list;
    for (const Row& row : rows) {
      server::PeerTransaction ended("bob", "bob", there, "me");
      // The row's name doubles as the server id, so names must be unique: emplace ignores a second
      // entry with the same key.
      ended.id = row.name;
      ended.status = row.status;
      ended.end_device = row.end_device;
      ended.end_reason = row.end_reason;
      ended.end_refusal = row.end_refusal;
      list.emplace(ended.id, ended);
    }
    state.merge_peer_transactions(list, true);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      const engine::Transaction* ended = state.find_transaction(row.name);
      ASSERT_NE(ended, nullptr);
      EXPECT_EQ(ended->transfer_machine, nullptr);
      EXPECT_EQ(row.reason, ended->reason);
      EXPECT_EQ(row.refusal, ended->refusal);
    }
  });
}

// Plays the race in which the service reports a transaction before the sending machine has stored
// the id it was given.
TEST_F(StateFixture, AnEventWaitsForTheTransactionsBeingCreated) {
  with_state([&](engine::State& state) {
    sign_in(state);
    engine::Transaction& mine = state.send_files("bob", {"/tmp/x"}, "");
    // A copy of the record and not the shared pointer, so that giving the event an id leaves the
    // waiting transaction without it.
    auto event = std::make_shared<server::PeerTransaction>(
        *std::static_pointer_cast<server::PeerTransaction>(mine.record));
    event->id = "srv-new";
    event->status = server::status_accepted;
    bool applied = false;
    {
      // Holds the counter as a creation under way would. The unique_ptr lets the guard go in the
      // middle of the block, while the event is still waiting.
      auto creating = std::make_unique<sched::Counter::Guard>(state.pending_creations);
      sched::Scope scope;
      scope.run_background("event", [&] {
        state.on_transaction_update(event);
        applied = true;
      });
      // Lets the background event run up to its wait; without this, applied would be false merely
      // because the event had not started.
      sched::yield();
      EXPECT_FALSE(applied);
      // The machine stores the server's answer, then lets go.
      mine.record->id = "srv-new";
      // The id is in place before the guard goes. The other way round, the event could find no
      // "srv-new" and add a second transaction, which the size check below would show.
      creating.reset();
      // Waits for the event to finish, so that applied and the record are read after the update.
      scope.wait();
    }
    EXPECT_TRUE(applied);
    EXPECT_EQ(state.transactions.size(), 1u);
    EXPECT_EQ(mine.record->status, server::status_accepted);
  });
}

// Runs two built-in receptions, one of a real folder and one of a missing path, and checks their
// records, deliveries and announcements.
TEST_F(StateFixture, BuiltinSenderTransaction) {
  std::vector<engine::Event> events;  // outlives the State, which may still deliver
  with_state([&](engine::State& state) {
    sign_in(state);
    Deliveries seen(state);
    bfs::create_directories(home / "gift" / "sub");
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // size is taken: 5 here and 3 in the subfolder make the 8 expected below.
    std::ofstream((home / "gift" / "a").string()) << "12345";
    std::ofstream((home / "gift" / "sub" / "b").string()) << "678";
    state.queue->set_handler([&](const engine::Event& e) { events.push_back(e); });
    std::uint32_t id = state.start_builtin_reception((home / "gift").string(), 0);
    auto& t = dynamic_cast<engine::BuiltinTransaction&>(*state.transactions.at(id));
    // The folder is offered as one name; its contents are not listed.
    EXPECT_EQ(t.peer_record->files, std::list<std::string>{"gift"});
    EXPECT_EQ(t.peer_record->number_2, 8);
    EXPECT_EQ(t.status, 1);
    t.accept();
    auto& machine = dynamic_cast<engine::machine::BuiltinReceiveMachine&>(*t.transfer_machine);
    // accept() alone must set all three, as no server will report this sender online or reachable.
    EXPECT_TRUE(machine.accepted && machine.sender_online && machine.sender_available);

    // A missing path still gives an id and a transaction, with a failed record and the placeholder
    // size.
    std::uint32_t missing = state.start_builtin_reception((home / "nothing").string(), 0);
    auto& m = dynamic_cast<engine::BuiltinTransaction&>(*state.transactions.at(missing));
    EXPECT_EQ(m.peer_record->status, server::status_failed);
    EXPECT_EQ(m.peer_record->number_2, 30120);
    EXPECT_NE(m.peer_record->sender_device_id, t.peer_record->sender_device_id);
    state.run_deliveries();
    // One delivery for each reception, the failed one included.
    EXPECT_EQ(seen.peer, 2);
    // Both receptions have the same sender, so one picture serves them.
    EXPECT_EQ(state.avatars.size(), 1u);
    // Announced as made up: created, then accepted, each flagged so.
    sched::sleep(std::chrono::milliseconds(20));
    std::vector<std::pair<std::int32_t, std::vector<bool>>> announced;
    for (const auto& e : events)
      if (e.slot == 5 || e.slot == 8) announced.emplace_back(e.slot, e.flags);
    // There is one event in each slot for two receptions: the failed one is not announced as
    // created.
    EXPECT_EQ(announced, (std::vector<std::pair<std::int32_t, std::vector<bool>>>{
                             {8, {false, true}}, {5, {true}}}));
  });
}

}  // namespace
