#pragma once
// The machine that receives files from the sending person's device.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/optional.hpp>

#include "engine/machine/blocks/peer_store_road.hh"
#include "engine/machine/peer/peer_machine.hh"
#include "engine/machine/reception/reception.hh"
#include "sched/core/thread.hh"
#include "sched/duration.hh"
#include "sched/sync/barrier.hh"

namespace engine {
namespace machine {

class AttemptReport;
using Record = std::shared_ptr<server::Transaction>;

/// PeerReceiveMachine receives a peer transaction on this device: it waits
/// for the user's decision (`waiting`), tells the service of an acceptance
/// (`accept`), then fetches the files from the sending device over the peer
/// connection (or from the store road's source) into the download
/// directory, resuming from its reception record after a cut or a restart,
/// and reports the transaction finished. Its own states: PeerReceiveState
/// (`waiting`, `accept`).
///
/// Engine thread only.
class PeerReceiveMachine : public PeerMachine, public ReceivingMachine, public PeerStoreReceiver {
 public:
  PeerReceiveMachine(MachineTransaction& transaction, std::uint32_t id, const Record& record);
  ~PeerReceiveMachine() override;

  Record record;

  // ReceivingMachine: `destination` is a folder below the download
  // directory (checked like a received name).
  void accept(const boost::optional<std::string>& destination) override;
  void reject() override;

  void on_status(std::int32_t status) override;
  /// The sending device's presence: it is the peer of this reception.
  void on_presence(const std::string& user, bool online, const vimo::UUID& device,
                   bool connected) override;
  /// As for a live direct connection, a download from the stored copy in
  /// progress goes on: started anew it would lose the blocks in flight.
  void wake() override;
  /// Removes the receive record: a reception that ends in any way leaves no
  /// record in the working folder, and one that did not finish no partial
  /// file in the download folder.
  void on_end() override;
  float progress() const override;

 protected:
  bool peer_done() const override;
  /// Once the files are in the stored copy (the sender could not reach
  /// this device), a connection that ended is not made again.
  bool leaves_peer_road() const override { return stored_copy_ && store_road_; }
  std::unique_ptr<net::RpcBase> make_procedures(net::ChannelMux& mux) override;
  void run_transfer(net::RpcBase& procedures, const net::PeerConnection& connection) override;

 public:
  // PeerStoreReceiver.
  TransferMachine& receiving_machine() override { return *this; }
  server::PeerTransaction& peer_record() override { return PeerMachine::peer_record(); }

  sched::fsm::State* waiting_state = nullptr;
  sched::fsm::State* accepting_state = nullptr;
  sched::Barrier accepted;
  sched::Barrier accepted_elsewhere;
  /// Opened once the record has left its first status: the sender has
  /// described the files (their names and size).
  sched::Barrier described;
  /// Below the download directory; empty for the directory itself.
  std::string subfolder;

 protected:
  void transfer() override;
  void finished() override;
  bool is_this_device() const override;
  vimo::UUID peer_device() const override;
  std::string peer_user_id() const override;

 private:
  /// Waits (suspends) while the record is in its first status, undescribed.
  void await_description();
  void await_acceptance();
  void look_up_stored_copy();
  void resume_from_record();
  /// Receives from `source` with this device's key and the settings,
  /// telling `report` how the attempt went.
  void receive_from(BlockSource& source, AttemptReport& report);
  /// What the person accepted, as the record shows it.
  boost::optional<Offer> accepted_offer() const;
  std::string destination_root() const;
  /// Takes the transfer to the stored copy at the end of the first `pause`
  /// in which nothing was received, unless the transfer left its state or
  /// reads the stored copy by then; a watch under way is kept.
  void watch_for_stall(sched::Duration pause);

  std::unique_ptr<Reception> reception_;
  std::unique_ptr<PeerStoreRoad> store_road_;
  bool stored_copy_ = false;
  /// Whether the files come from the stored copy now.
  bool downloading_stored_ = false;
  /// When the stored copy was first found incomplete, while it is.
  boost::optional<std::chrono::steady_clock::time_point> stored_missing_since_;
  std::unique_ptr<sched::Thread> stall_watch_;
};

}  // namespace machine
}  // namespace engine
