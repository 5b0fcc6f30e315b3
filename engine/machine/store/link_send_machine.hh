#pragma once
// The machine of a link: the chosen files go into the service's storage,
// and the service makes them reachable through the link.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/machine/store/upload.hh"
#include "engine/machine/transfer_machine.hh"

namespace server {
class LinkTransaction;
class PaymentRequiredError;
class Transaction;
class TransferLocation;
}  // namespace server

namespace engine {
namespace machine {

/// LinkSendMachine carries a link transaction: on the device that made the
/// link it creates the link with the service ("create link"), registers its
/// contents ("register link", one link at a time through the client state's
/// link lock), uploads the files (`state_transfer`) and finishes; on the
/// user's other devices it mirrors the record's status. A payment-required
/// answer ends the link in transaction state 13. A link rebuilt after a
/// restart continues from its resume record, or else from its status. Its
/// own states: LinkSendState.
///
/// Engine thread only.
class LinkSendMachine : public TransferMachine {
 public:
  using Record = std::shared_ptr<server::Transaction>;
  using Files = std::list<std::string>;

  /// A link made on this device: new (no identifier yet) or reloaded.
  LinkSendMachine(MachineTransaction& transaction, std::uint32_t id, const Files& files,
                  const std::string& message, const Record& record);
  /// A link known from the service's record; `local` when it was made here
  /// and is not finished: it is failed.
  LinkSendMachine(MachineTransaction& transaction, std::uint32_t id, const Record& record,
                  bool local);
  ~LinkSendMachine() override;

  void on_status(std::int32_t status) override;
  float progress() const override;
  /// The storage's location for this link: the one kept when `keep`, else
  /// a fresh one from the service (suspends); the caller owns it.
  std::unique_ptr<server::TransferLocation> stored_copy_access(bool keep);
  /// Whether the upload has ended.
  bool uploaded() const { return uploaded_; }

  Record record;
  sched::fsm::State* state_create = nullptr;
  sched::fsm::State* state_register = nullptr;

 protected:
  void transfer() override;
  void push_status(std::int32_t status) override;
  bool status_goes_to_service() const override { return true; }
  bool is_this_device() const override;
  void on_end() override;

 private:
  server::LinkTransaction& link() const;
  void create_link();
  void register_link();
  /// Saves the link's contents with the service and keeps its answer.
  void save_link(bool first);
  void on_payment_required(std::exception_ptr error);
  void resume_from_record();
  void unexpected_status(std::int32_t status);
  /// (name, size) of every chosen path; raises file-system errors.
  std::vector<std::pair<std::string, std::int64_t>> items();

  std::vector<std::string> paths_;
  std::string message_;
  bool link_flag_ = false;
  std::int64_t total_ = 0;
  std::unique_ptr<server::TransferLocation> access_;
  PackageWriter writer_;
  std::unique_ptr<TransactionUpload> upload_;
  bool uploaded_ = false;
  bool payment_required_ = false;
};

}  // namespace machine
}  // namespace engine
