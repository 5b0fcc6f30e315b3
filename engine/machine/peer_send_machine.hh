#pragma once
// The machine that sends files to a person's device.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "crypto/identity.hh"
#include "engine/machine/peer_file_source.hh"
#include "engine/machine/peer_machine.hh"
#include "engine/machine/peer_store_road.hh"
#include "sched/barrier.hh"

namespace engine {
namespace transfer {

using Record = std::shared_ptr<server::Transaction>;
using Files = std::list<std::string>;

/// PeerSendMachine sends files and folders to a person, another user or
/// one's own other device: it registers the transaction with the service
/// (created once: a restart finds the identifier and does not create it
/// again), waits for the recipient to accept, then serves the recipient's
/// calls from its file source over the peer connection until the
/// recipient has everything, or hands the file source to the store road.
/// It resumes after a restart from its resume record and its file
/// source's snapshot. States of its own: `create`, `register`, `await`.
///
/// Engine thread only.
class PeerSendMachine : public PeerMachine, public PeerStoreSender {
 public:
  /// A new transfer.
  PeerSendMachine(Transaction& transaction, std::uint32_t id, const std::string& recipient,
                  const Files& files, const std::string& message, const Record& record,
                  const crypto::Identity& identity);
  /// A transfer known from the service's record: `local` when it was sent
  /// from this device and cannot go on (it fails at once), else it only
  /// follows the record.
  PeerSendMachine(Transaction& transaction, std::uint32_t id, const Record& record,
                  const crypto::Identity& identity, bool local);
  /// A transfer of this device resumed after a restart.
  PeerSendMachine(Transaction& transaction, std::uint32_t id, const Files& files,
                  const std::string& message, const Record& record,
                  const crypto::Identity& identity);
  ~PeerSendMachine() override;

  Record record;

  void on_status(std::int32_t status) override;
  void on_presence(const std::string& user, bool online, const vimo::UUID& device,
                   bool connected) override;
  float progress() const override;

 protected:
  bool peer_done() const override;
  std::unique_ptr<net::RpcBase> make_procedures(net::ChannelMux& mux) override;
  void run_transfer(net::RpcBase& procedures) override;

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

 protected:
  void transfer() override;
  bool is_this_device() const override;
  void on_end() override;
  vimo::UUID peer_device() const override;
  std::string peer_user_id() const override;
  /// The recipient dials; the sender answers.
  bool dials() const override { return false; }

 private:
  void build();
  void create_transaction();
  void initialize_transaction();
  void await_recipient();
  void resume_from_record();
  /// Reads the service's record and applies a status the channel did not
  /// bring, every few seconds while waiting (suspends, never returns).
  [[noreturn]] void follow_record();

  Files paths_;
  std::string message_;
  std::unique_ptr<FileSource> files_;
  std::unique_ptr<PeerStoreRoad> store_road_;
  std::int32_t followed_status_ = -1;
};

}  // namespace transfer
}  // namespace engine
