#pragma once
// A transaction as the transfer machine it owns sees it: the fields the
// machine reads and writes and the calls it makes.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>

#include "sched/sync/barrier.hh"

namespace server {
class Transaction;
}

namespace engine {
namespace machine {

class MachineHost;

/// MachineTransaction is the transaction that creates, owns and deletes a
/// transfer machine, as that machine sees it: the service's record, the
/// status shown for it, what only this device knows (files, upload state,
/// why it ended), the barriers the person's decisions and the pause flag
/// open, and the saves of its snapshot. engine::Transaction implements it;
/// a machine reaches the client state through `host`.
///
/// Engine thread only.
class MachineTransaction {
 public:
  using Record = std::shared_ptr<server::Transaction>;
  using Files = std::list<std::string>;

  virtual ~MachineTransaction();
  MachineTransaction(const MachineTransaction&) = delete;
  MachineTransaction& operator=(const MachineTransaction&) = delete;

  /// The client state as the machine sees it.
  virtual MachineHost& host() const = 0;
  /// The record's server identifier (empty until the server created it).
  virtual std::string server_id() const = 0;
  /// Whether the record's status ends the transaction for this side.
  virtual bool is_final() const = 0;
  /// Sets the status shown; a change tells the interface.
  virtual void set_status(std::int32_t status) = 0;
  /// Applies a newer record of the same kind from the server.
  virtual void update(const Record& fresh) = 0;
  /// The person accepted the files.
  virtual void accept() = 0;
  /// Sets `prepared` and saves the snapshot (suspends).
  virtual void set_prepared(bool value) = 0;
  /// Writes the snapshot and returns once it is on disk (suspends).
  virtual void save() = 0;
  /// Hands the snapshot to its writer and returns at once.
  virtual void post_save() = 0;
  /// Returns once every snapshot handed over is on disk or failed
  /// (suspends).
  virtual void wait_saved() = 0;
  /// Drops the snapshots waiting and removes the file (suspends).
  virtual void remove_snapshot() = 0;

  /// The transaction's working folder (its snapshot, the machine's resume
  /// record and partial data).
  boost::filesystem::path directory;
  boost::optional<Files> files;
  boost::optional<std::string> upload_session;
  /// Whether the upload's package is made.
  bool prepared = false;
  /// Opened by the person's yes, the person's no, and the pause flag.
  sched::Barrier yes_barrier;
  sched::Barrier no_barrier;
  sched::Barrier flag_barrier;
  /// The status shown (transaction_state).
  std::int32_t status = 0;
  /// Non-zero for one the signed-in user sent from this device.
  std::int32_t sent_here = 0;
  Record record;
  /// Canceled by the person on this device.
  bool canceled = false;
  /// Set once no machine drives the transaction here any more (or never
  /// did): the service's records then set its status directly.
  bool detached = false;
  /// Why the transaction failed or ended, once known.
  std::string reason;
  /// Why the recipient's device refused the files, once known: on the
  /// recipient's side its own words (naming the folder), on the sender's
  /// what the service's record tells of it; empty when no device refused.
  std::string refusal;

 protected:
  /// `label` names the barriers in logs (null: unnamed).
  MachineTransaction(const boost::filesystem::path& directory, const char* label);
};

}  // namespace machine
}  // namespace engine
