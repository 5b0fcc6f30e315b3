#pragma once
// The machine of a reception that the client makes up itself: a local file
// offered by the built-in sender.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "crypto/identity/identity.hh"
#include "engine/machine/transfer_machine.hh"

namespace server {
class PeerTransaction;
class Transaction;
}  // namespace server

namespace engine {
namespace transfer {
class SimulatedTransfer;
}

namespace machine {

/// BuiltinReceiveMachine offers a local file or folder to the signed-in
/// user as an incoming transfer from the built-in sender. It waits for the
/// user's decision ("await decision", state 2); once accepted, a simulated
/// peer exchange advances the progress over `delay` microseconds (at once
/// for zero or less) and copies the file into the download directory. It
/// tells the service nothing and keeps no resume record. Its own states:
/// BuiltinReceiveState.
///
/// Engine thread only.
class BuiltinReceiveMachine : public TransferMachine, public ReceivingMachine {
 public:
  using Record = std::shared_ptr<server::Transaction>;

  BuiltinReceiveMachine(MachineTransaction& transaction, std::uint32_t id, const Record& record,
                        const std::string& files, const crypto::Identity& identity,
                        std::int64_t delay);
  ~BuiltinReceiveMachine() override;

  void accept(const boost::optional<std::string>& destination) override;
  void reject() override;
  void on_presence(const std::string& user, bool online, const vimo::UUID& device,
                   bool connected) override;
  void peer_available(const Endpoints& local, const Endpoints& external) override;
  float progress() const override;

  Record record;
  std::string files;
  std::int64_t delay;
  sched::fsm::State* state_waiting = nullptr;
  sched::fsm::State* state_accepting = nullptr;
  /// What the transaction told the machine.
  bool accepted = false;
  bool sender_online = false;
  bool sender_available = false;

 protected:
  void transfer() override;
  void save_snapshot(const sched::fsm::State& entered) override;
  bool is_this_device() const override { return true; }
  /// Announces a status as the machine base does, marked as made up; each
  /// status once (a rejection is told when the person rejects, and again by
  /// the state that records it and by the end).
  void notify(std::int32_t kind, const std::string& text) override;

 private:
  class Owner;
  sched::Barrier accepted_;
  /// The statuses announced so far.
  std::set<std::int32_t> told_;
  std::unique_ptr<Owner> owner_;
  std::unique_ptr<transfer::SimulatedTransfer> exchange_;
};

}  // namespace machine
}  // namespace engine
