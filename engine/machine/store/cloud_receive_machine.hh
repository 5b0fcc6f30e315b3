#pragma once
// The machine that receives a transfer which goes only through the
// service's storage.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/optional.hpp>

#include "engine/machine/store/cloud_download.hh"
#include "engine/machine/transfer_machine.hh"

namespace server {
class PeerTransaction;
class Transaction;
}  // namespace server

namespace engine {
namespace machine {

/// CloudReceiveMachine receives, on the recipient's device, a transfer
/// whose data only goes through the storage: it waits until the sender
/// has stored it ("await upload", state 3; record status 9 ends the wait),
/// lets the user accept or reject ("await decision", state 2), tells the
/// service it accepted, downloads the object into the download directory
/// (`state_transfer`, resumable, see CloudDownload) and, for several
/// files, unpacks the archive into a fresh folder. A rebuilt machine
/// continues from its resume record, or else from its status. Its own
/// states: CloudReceiveState.
///
/// Engine thread only.
class CloudReceiveMachine : public TransferMachine, public ReceivingMachine {
 public:
  using Record = std::shared_ptr<server::Transaction>;

  CloudReceiveMachine(MachineTransaction& transaction, std::uint32_t id, const Record& record);
  ~CloudReceiveMachine() override;

  void accept(const boost::optional<std::string>& destination) override;
  void reject() override;
  void on_status(std::int32_t status) override;
  float progress() const override;
  /// Whether the download ran to its end.
  bool downloaded() const { return downloaded_; }

  Record record;
  sched::fsm::State* state_upload_wait = nullptr;
  sched::fsm::State* state_waiting = nullptr;
  sched::fsm::State* state_accepting = nullptr;
  /// Opened when the sender has stored the transfer.
  sched::Barrier stored;
  /// Opened when the user accepted.
  sched::Barrier accepted;

 protected:
  void transfer() override;
  void finished() override;
  void push_status(std::int32_t status) override;
  bool status_goes_to_service() const override { return true; }
  bool is_this_device() const override;

 private:
  server::PeerTransaction& peer() const;
  /// The download URL: the record's, else the service's current record's.
  std::string url();
  void start();
  void unexpected_status(std::int32_t status);

  boost::optional<std::string> subfolder_;
  std::unique_ptr<CloudDownload> download_;
  bool downloaded_ = false;
};

}  // namespace machine
}  // namespace engine
