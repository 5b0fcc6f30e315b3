/*
 * Pins the state names written in resume records and checks that a transaction rebuilt from such a
 * record starts in the state it names. The first test compares each name with its literal text.
 * The second writes a name into machine.state, builds an engine::Transaction on a StandInHost from
 * a matching snapshot and notes the first state its machine enters. Both guard the same link: when
 * a name on disk matches no state, the status of the transaction decides where it resumes, so a
 * renamed state would lose the recorded position.
 */
#include "engine/machine/machine_states.hh"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <boost/filesystem.hpp>

#include "engine/transactions/machines.hh"
#include "engine/transactions/transaction.hh"
#include "engine/transactions/transaction_snapshot.hh"
#include "sched/core/wait.hh"
#include "sched/tests/helpers.hh"
#include "server/records/link_transaction.hh"
#include "server/records/peer_transaction.hh"
#include "stand_in_host.hh"

namespace {

namespace bfs = boost::filesystem;
namespace machine = engine::machine;
using engine_test::StandInHost;
using sched::testing::run_coroutine;

// The names are what resume records on disk hold: each is spelled out here
// as engines before this one wrote it.
TEST(MachineStateNames, AreTheNamesResumeRecordsHold) {
  // The expected texts are literals on purpose: taken from the same source as the names, they
  // would change along with them and prove nothing. The text does not always follow the
  // enumerator: `fresh` is "new", and `registration` is "register" for a peer send but "register
  // link" for a link send. Two machines may share a text, as with "accepting", so a name
  // identifies a state only within its machine.
  struct Case {
    const char* name;
    const char* written;
  } cases[] = {
      {machine::state_name(machine::CommonState::fresh), "new"},
      {machine::state_name(machine::CommonState::cancel), "cancel"},
      {machine::state_name(machine::CommonState::end), "end"},
      {machine::state_name(machine::CommonState::fail), "fail"},
      {machine::state_name(machine::CommonState::finished), "finished"},
      {machine::state_name(machine::CommonState::reject), "reject"},
      {machine::state_name(machine::CommonState::transfer), "transfer"},
      {machine::state_name(machine::CommonState::pausing), "pausing"},
      {machine::state_name(machine::CommonState::resumable), "resumable"},
      {machine::state_name(machine::CommonState::paused), "paused"},
      {machine::state_name(machine::PeerSendState::create), "create"},
      {machine::state_name(machine::PeerSendState::registration), "register"},
      {machine::state_name(machine::PeerSendState::await), "await"},
      {machine::state_name(machine::PeerReceiveState::waiting), "waiting"},
      {machine::state_name(machine::PeerReceiveState::accept), "accept"},
      {machine::state_name(machine::CloudReceiveState::upload_wait), "await upload"},
      {machine::state_name(machine::CloudReceiveState::decision_wait), "await decision"},
      {machine::state_name(machine::CloudReceiveState::accepting), "accepting"},
      {machine::state_name(machine::LinkSendState::create), "create link"},
      {machine::state_name(machine::LinkSendState::registration), "register link"},
      {machine::state_name(machine::BuiltinReceiveState::decision_wait), "await decision"},
      {machine::state_name(machine::BuiltinReceiveState::accepting), "accepting"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.name, c.written);
}

/// The kinds of transaction a restart finds on disk.
enum class Kind { peer_receive, cloud_receive, peer_send, link_send };

class MachineResume : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the path is chosen here; the folders are created for each row, when its transaction
    // folder is made.
    base = bfs::temp_directory_path() / bfs::unique_path("machine-resume-%%%%%%%%");
  }
  void TearDown() override {
    boost::system::error_code ignored;
    bfs::remove_all(base, ignored);
  }

  /// What this device last knew of a transaction of `kind`: a record the
  /// service holds as created, and for a send of this device its files.
  static engine::TransactionSnapshot snapshot(StandInHost& host, Kind kind) {
    const vimo::UUID here = host.current_device().id;
    // A link has its own record type, so it is built separately. The listed path is not created by
    // the test: what counts is the first state entered, not a completed send.
    if (kind == Kind::link_send) {
      auto link = std::make_shared<server::LinkTransaction>();
      link->id = "link-1";
      link->sender_id = "me";
      link->sender_device_id = here;
      link->status = server::status_created;
      return {true, link, false, std::list<std::string>{"/gone/a"}, std::string(), boost::none};
    }
    const bool sending = kind == Kind::peer_send;
    // For a send, this user and this device are the sender. For a reception the sender is bob on a
    // random device, and this device is entered as the recipient further down.
    auto peer = std::make_shared<server::PeerTransaction>(
        sending ? "me" : "bob", sending ? "Me" : "bob", sending ? here : vimo::UUID::random(),
        sending ? "bob" : "me");
    peer->id = "srv-1";
    peer->status = server::status_created;
    peer->files = {"a"};
    // The records of the two kinds of reception differ in this field alone, so it is what tells a
    // cloud reception from a direct one.
    peer->has_extra = kind == Kind::cloud_receive;
    if (!sending) peer->recipient_device_id = here;
    // The host gets the record as it stands at this line, so the fields have to be filled in
    // before it.
    host.synchronized[peer->id] = *peer;
    if (sending)
      return {true, peer, false, std::list<std::string>{"/gone/a"}, std::string(), boost::none};
    return {false, peer, false, boost::none, boost::none, boost::none};
  }

  bfs::path base;
};

// Turns a member pointer into a function that finds the state once a machine exists, since the
// table is written before any machine is built. The cast to a reference throws std::bad_cast when
// the transaction built another type of machine, so a row checks the type as well as the state.
template <class Machine>
std::function<sched::fsm::State*(machine::TransferMachine&)> own(
    sched::fsm::State* Machine::*state) {
  return [state](machine::TransferMachine& m) { return dynamic_cast<Machine&>(m).*state; };
}

// The same for states held by the base class, which need no cast and serve every kind of machine.
std::function<sched::fsm::State*(machine::TransferMachine&)> common(
    sched::fsm::State* machine::TransferMachine::*state) {
  return [state](machine::TransferMachine& m) { return m.*state; };
}

// A restart finds the transaction's resume record as an older engine wrote
// it and rebuilds the machine in the state of that name.
TEST_F(MachineResume, AnOldResumeRecordResumesInTheStateItNames) {
  using machine::CloudReceiveMachine;
  using machine::LinkSendMachine;
  using machine::PeerReceiveMachine;
  using machine::PeerSendMachine;
  using machine::TransferMachine;
  struct Case {
    Kind kind;
    const char* written;
    // A function and not a state pointer, because each row builds its own machine with its own
    // state objects.
    std::function<sched::fsm::State*(TransferMachine&)> expected;
  } cases[] = {
      {Kind::peer_receive, "waiting", own(&PeerReceiveMachine::waiting_state)},
      {Kind::peer_receive, "accept", own(&PeerReceiveMachine::accepting_state)},
      {Kind::peer_receive, "cancel", common(&TransferMachine::state_cancel)},
      // A paused reception pauses again on the way back.
      {Kind::peer_receive, "paused", common(&TransferMachine::state_pausing)},
      // A name no machine has: the record's status decides.
      {Kind::peer_receive, "no such state", own(&PeerReceiveMachine::waiting_state)},
      {Kind::cloud_receive, "await decision", own(&CloudReceiveMachine::state_waiting)},
      {Kind::cloud_receive, "accepting", own(&CloudReceiveMachine::state_accepting)},
      {Kind::peer_send, "create", own(&PeerSendMachine::create_state)},
      {Kind::peer_send, "register", own(&PeerSendMachine::initialize_state)},
      {Kind::peer_send, "await", own(&PeerSendMachine::await_state)},
      {Kind::link_send, "create link", own(&LinkSendMachine::state_create)},
      {Kind::link_send, "register link", own(&LinkSendMachine::state_register)},
      {Kind::link_send, "transfer", common(&TransferMachine::state_transfer)},
  };
  run_coroutine([&] {
    int n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.written);
      // Each row gets a numbered folder of its own, 1, 2 and so on, so no host finds the records
      // of an earlier row.
      StandInHost host(base / std::to_string(++n));
      const bfs::path folder = host.transactions_folder() / "t";
      bfs::create_directories(folder);
      // The temporary stream closes at the end of this statement. The record has to be complete on
      // disk before the constructor below looks for it.
      std::ofstream((folder / "machine.state").string()) << c.written;
      engine::Transaction t(host, 1, snapshot(host, c.kind), folder, host.device_identity());
      // Gives null when the transaction has no machine of this family; the check that follows then
      // ends the whole lambda, and the remaining rows do not run.
      auto* m = dynamic_cast<TransferMachine*>(t.transfer_machine.get());
      ASSERT_TRUE(m);
      sched::fsm::State* entered = nullptr;
      m->machine.state_entered.connect([&](sched::fsm::State& s) {
        // Only the first state is kept. The machine may already have moved on when the loop below
        // looks again, for instance because the files of a send do not exist, and a later state
        // would say nothing about the resume.
        if (!entered) entered = &s;
      });
      // The first state may wait on a save that a pool thread writes.
      const auto limit = sched::deadline_after(sched::duration_seconds(30));
      while (!entered && sched::Clock::now() < limit) sched::sleep(std::chrono::milliseconds(1));
      // Compares the state objects themselves, not their names, since different machines have
      // states of the same name. If the 30 seconds pass with nothing entered, the pointer is still
      // null and the comparison fails with "nothing entered".
      EXPECT_EQ(entered, c.expected(*m)) << (entered ? entered->name : "nothing entered");
    }
  });
}

}  // namespace
