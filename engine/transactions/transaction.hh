#pragma once
// One transaction of the signed-in user, with the machine that does its work.
#include <cstdint>
#include <list>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/signals2/signal.hpp>

#include "crypto/identity/identity.hh"
#include "engine/config/private_file_saver.hh"
#include "engine/machine/machine_transaction.hh"
#include "engine/machine/transaction_machine.hh"
#include "engine/transactions/transaction_snapshot.hh"
#include "vimo/core/printable.hh"
#include "vimo/ids/uuid.hh"

namespace server {
class Transaction;
}

namespace engine {

class TransactionHost;
namespace machine {
class MachineHost;
}

/// The machine status shown for a server status. An unknown server status
/// raises UnknownStatus.
std::int32_t status_from_server(std::int32_t server_status);

/// UnknownStatus reports a server status outside the table.
class UnknownStatus : public vimo::Error {
 public:
  explicit UnknownStatus(std::int32_t status);
};

/// The server statuses in which a transaction is over: the sender's set
/// (for one sent from this device by the signed-in user) and the
/// recipient's set.
struct TransactionFinalStatuses {
  std::set<std::int32_t> sender;
  std::set<std::int32_t> recipient;
};
const TransactionFinalStatuses& transaction_final_statuses();

/// Transaction is one transfer between people or one link as this client
/// sees it: the server's record, the local id, what only this device knows
/// (files, message, upload state), a snapshot file, and the transfer
/// machine it creates and owns (which sees it as a MachineTransaction).
///
/// Engine thread only.
class Transaction : public machine::MachineTransaction, public vimo::Printable {
 public:
  /// A new transfer to a person's device (nil: any device of theirs).
  Transaction(TransactionHost& state, std::uint32_t id, const std::string& recipient,
              const vimo::UUID& recipient_device, Files files, const std::string& message,
              const crypto::Identity& identity);
  Transaction(TransactionHost& state, std::uint32_t id, const std::string& recipient, Files files,
              const std::string& message, const crypto::Identity& identity);
  /// A new link.
  Transaction(TransactionHost& state, std::uint32_t id, Files files, const std::string& message,
              bool link_flag, const crypto::Identity& identity);
  /// A transaction the server reported; chooses its machine by who sent it
  /// from where to whom and its status. Raises UnknownStatus for a status
  /// outside the table.
  Transaction(TransactionHost& state, std::uint32_t id, const Record& record,
              const crypto::Identity& identity, bool detached, bool quiet);
  /// A transaction reloaded from its snapshot in `directory`.
  Transaction(TransactionHost& state, std::uint32_t id, const TransactionSnapshot& snapshot,
              const boost::filesystem::path& directory, const crypto::Identity& identity);
  /// Deletes the machine first.
  ~Transaction() override;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void print(std::ostream& out) const override;
  /// Writes the snapshot file (atomically, mode 0600) off the engine
  /// thread and returns once it is on disk (suspends the calling
  /// coroutine; outside one it is written at once). Raises on failure. For
  /// the saves a restart must find before the caller's next step.
  void save() override;
  /// Hands the snapshot to its writer and returns at once (never
  /// suspends): it reaches the disk shortly, unless newer content comes
  /// first; a failure is logged. For the saves a restart need not find
  /// (it reads the service's record, or makes the step again).
  void post_save() override;
  /// Returns once every snapshot handed over so far is on disk or failed
  /// (suspends; at once when nothing waits).
  void wait_saved() override;
  /// Drops the snapshots waiting to be written and removes the file, once
  /// the write in flight ended (suspends): the working folder can go.
  void remove_snapshot() override;
  void accept() override;
  virtual void reject();
  /// Ends the transfer; raises TransactionError without a machine.
  virtual void cancel(bool by_user);
  /// Deletes a link (on the server too; suspends); raises TransactionError
  /// for a transfer between people.
  virtual void delete_link();
  virtual void machine_action();
  virtual float progress();
  /// Wakes the machine unless the transaction is over.
  virtual void kick();
  /// Tells the interface again why a transaction that is over failed or
  /// ended (the event its machine gave), when the reason is known.
  void announce_reason();

  bool is_final() const override;
  /// Sets the machine status; a change delivers the interface record and
  /// emits `status_changed`.
  void set_status(std::int32_t status) override;
  /// Applies a newer record of the same kind from the server.
  void update(const Record& fresh) override;
  void set_prepared(bool value) override;
  void peer_available(const machine::Endpoints& local, const machine::Endpoints& external);
  void peer_unavailable();
  void on_user_presence(const std::string& user, bool online, const vimo::UUID& device,
                        bool connected);
  /// The record's server identifier (empty until the server created it).
  std::string server_id() const override;
  /// The client state as the transaction's machine sees it.
  machine::MachineHost& host() const override;

  boost::filesystem::path state_file;
  TransactionHost* owner;
  boost::optional<std::string> message;
  boost::signals2::signal<void(int)> status_changed;
  std::uint32_t id;
  crypto::Identity identity;
  /// The machine that does the transaction's work; null for one that is
  /// over, detached or has none on this device.
  std::unique_ptr<machine::TransactionMachine> transfer_machine;

 protected:
  /// Delivers the interface record of the current record and status.
  void deliver_record();

 private:
  /// The snapshot file's content as it stands.
  std::string snapshot_text() const;
  /// Member setup shared by the constructors.
  Transaction(TransactionHost& state, std::uint32_t id, const boost::filesystem::path& directory,
              const crypto::Identity& identity, const char* label);
  void choose_restored_machine(bool quiet);
  void choose_reloaded_machine();
  /// A transaction that is over without a reason here takes the one the
  /// service keeps with its record: the ending device's own reason on that
  /// device, what the other side's end means on every other one.
  void take_recorded_reason();

  /// The writer of `state_file`.
  PrivateFileSaver snapshot_saver_;
};

}  // namespace engine
