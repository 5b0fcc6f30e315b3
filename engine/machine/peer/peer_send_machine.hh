#pragma once
// The machine that sends files to a person's device.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "crypto/identity/identity.hh"
#include "engine/machine/blocks/peer_file_source.hh"
#include "engine/machine/blocks/peer_store_road.hh"
#include "engine/machine/peer/peer_machine.hh"
#include "engine/machine/store/upload.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/signal.hh"

namespace engine {
namespace machine {

using Record = std::shared_ptr<server::Transaction>;
using Files = std::list<std::string>;

/// PeerSendMachine sends files and folders to a person, another user or
/// one's own other device: it registers the transaction with the service
/// (created once: a restart finds the identifier and does not create it
/// again), copying small sends into its working folder first, waits for
/// the recipient to accept, then serves the recipient's calls from its file
/// source over the peer connection until the recipient has everything, or
/// hands the file source to the store road: at once for a recipient without
/// a device to reach, after the account's fallback delay for one who has
/// not accepted. A recipient who has no account yet gets the whole send
/// uploaded into the storage instead (`through_store`), finished with the
/// status that tells the service it is stored. It resumes after a restart
/// from its resume record and its file source's snapshot. States of its
/// own: PeerSendState (`create`, `register`, `await`).
///
/// Engine thread only.
class PeerSendMachine : public PeerMachine, public PeerStoreSender {
 public:
  /// A new transfer.
  PeerSendMachine(MachineTransaction& transaction, std::uint32_t id, const std::string& recipient,
                  const Files& files, const std::string& message, const Record& record,
                  const crypto::Identity& identity);
  /// A transfer known from the service's record: `local` when it was sent
  /// from this device and cannot go on (it fails at once), else it only
  /// follows the record.
  PeerSendMachine(MachineTransaction& transaction, std::uint32_t id, const Record& record,
                  const crypto::Identity& identity, bool local);
  /// A transfer of this device resumed after a restart.
  PeerSendMachine(MachineTransaction& transaction, std::uint32_t id, const Files& files,
                  const std::string& message, const Record& record,
                  const crypto::Identity& identity);
  ~PeerSendMachine() override;

  Record record;

  void on_status(std::int32_t status) override;
  void on_presence(const std::string& user, bool online, const vimo::UUID& device,
                   bool connected) override;
  float progress() const override;
  /// A device of the recipient that comes online ends an upload into the
  /// stored copy begun because the recipient had none to reach; what was
  /// stored stays, and a later upload resumes from it.
  void peer_online(bool online) override;
  /// As for a live direct connection, an upload into the stored copy in
  /// progress goes on: started anew it would lose the parts in flight.
  void wake() override;
  /// Whether the recipient receives through the stored copy only: set at
  /// registration when the recipient has no account yet.
  bool through_store() const;

 protected:
  bool peer_done() const override;
  std::unique_ptr<net::RpcBase> make_procedures(net::ChannelMux& mux) override;
  void run_transfer(net::RpcBase& procedures, const net::PeerConnection& connection) override;

 public:
  // PeerStoreSender.
  TransferMachine& sending_machine() override { return *this; }
  FileSource& file_source() override;
  bool obtain_peer_key(bool required) override;
  server::PeerTransaction& peer_record() override { return PeerMachine::peer_record(); }

  sched::fsm::State* create_state = nullptr;
  sched::fsm::State* initialize_state = nullptr;
  sched::fsm::State* await_state = nullptr;
  sched::Barrier peer_accepted;
  sched::Barrier recipient_rejected;
  sched::Barrier upload_complete;
  /// Signalled when a device of the recipient came online while the send
  /// went into the stored copy for want of one: the wait for the recipient
  /// starts again.
  sched::Signal recipient_back;

 protected:
  void transfer() override;
  /// Records the transfer finished: stored for a recipient who receives
  /// through the stored copy only, else received.
  void finished() override;
  bool is_this_device() const override;
  void on_end() override;
  vimo::UUID peer_device() const override;
  std::string peer_user_id() const override;
  /// The recipient dials; the sender answers.
  bool dials() const override { return false; }
  /// The recipient accepted, and its device went away: the files go into
  /// the stored copy (when allowed), where the recipient fetches them when
  /// it comes back; the send then waits for the record to change.
  void transfer_without_peer() override;
  /// Whether the send can go into the stored copy: one that only goes
  /// directly waits for the recipient's device whatever the news.
  bool goes_without_peer() const override;

 private:
  void build();
  void create_transaction();
  void initialize_transaction();
  void await_recipient();
  /// Whether the recipient has a device to reach: any, for another user;
  /// one other than this, for oneself.
  bool device_to_reach(const server::User& user) const;
  /// Registers the transaction's contents with the service for the
  /// recipient (suspends); whether the recipient receives through the
  /// stored copy only.
  bool register_contents(std::uint64_t total);
  /// Whether the recipient is known already as an address without an
  /// account (no request is made).
  bool known_without_account() const;
  /// Uploads the whole send into the storage for a recipient who receives
  /// through the stored copy only (suspends).
  void upload_whole();
  /// Puts the encrypted blocks into the stored copy (suspends); whether
  /// they are all there. A failure other than of the files is reported
  /// and leaves the machine waiting for the recipient.
  bool transfer_with_store();
  /// Where the storage of the transaction is, from the service (suspends).
  std::unique_ptr<server::TransferLocation> stored_copy_access();
  void resume_from_record();
  /// Waits for the service's record to change, as the channel brings it
  /// (suspends, never returns: a transition ends it).
  [[noreturn]] void follow_record();

  Files paths_;
  std::string message_;
  std::unique_ptr<FileSource> files_;
  std::unique_ptr<PeerStoreRoad> store_road_;
  PackageWriter writer_;
  std::unique_ptr<TransactionUpload> upload_;
  bool uploaded_ = false;
  /// Set while the send goes into the stored copy because the recipient
  /// had no device to reach.
  bool nobody_to_reach_ = false;
  /// Set while the files go into the stored copy.
  bool storing_ = false;
  std::int32_t followed_status_ = -1;
};

}  // namespace machine
}  // namespace engine
