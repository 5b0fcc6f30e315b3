#pragma once
// The common base of the transfer machines, as the transactions drive them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

#include "vimo/uuid.hh"

namespace engine {
class Transaction;
namespace transfer {

/// Endpoint is one address at which a peer device may be reached.
struct Endpoint {
  std::string host;
  std::int32_t port = 0;
};
using Endpoints = std::vector<Endpoint>;

/// TransferMachine is the common base of the machines that do a
/// transaction's work; the transaction creates, owns and deletes it.
///
/// Engine thread only.
class TransferMachine {
 public:
  /// `transaction` owns the machine and outlives it; `id` is its local id.
  TransferMachine(Transaction& transaction, std::uint32_t id);
  virtual ~TransferMachine();
  TransferMachine(const TransferMachine&) = delete;
  TransferMachine& operator=(const TransferMachine&) = delete;

  /// Asks the machine to end the transfer; the first reason is kept.
  virtual void finish(const std::string& reason);
  /// Wakes the machine.
  virtual void wake();
  /// The server reported a new status.
  virtual void on_status(std::int32_t status);
  /// The peer can be reached at these endpoints, or not any more.
  virtual void peer_available(const Endpoints& local, const Endpoints& external);
  virtual void peer_unavailable();
  /// A user's device came online or went offline.
  virtual void on_presence(const std::string& user, bool online, const vimo::UUID& device,
                           bool connected);
  /// The machine's common action.
  virtual void action();
  /// The share done, from 0 to 1.
  virtual float progress() const;
  /// The transaction's server identifier; raises vimo::Error while empty.
  std::string transaction_id() const;

  Transaction& transaction;
  const std::uint32_t id;
  /// Set by `finish`.
  bool finishing = false;
  std::string finish_reason;
  /// Which constructor built the machine: a fixed text per constructor,
  /// for logs and the transaction's tests.
  std::string origin;
};

/// ReceivingMachine is the receiving side's interface of a machine.
class ReceivingMachine {
 public:
  virtual ~ReceivingMachine();
  /// Accepts the files, into `destination` or the download directory.
  virtual void accept(const boost::optional<std::string>& destination) = 0;
  virtual void reject() = 0;
};

}  // namespace transfer
}  // namespace engine
