#pragma once
// A transfer machine as the transaction that owns it sees it: the calls the
// transaction makes, the states it shows, and the endpoints it hands on.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

namespace vimo {
class UUID;
}

namespace engine {
namespace machine {

/// Endpoint is one address at which a peer device may be reached.
struct Endpoint {
  std::string host;
  std::int32_t port = 0;
};
using Endpoints = std::vector<Endpoint>;

/// The transaction states the machines show.
namespace transaction_state {
constexpr std::int32_t registering = 0;
constexpr std::int32_t fresh = 1;
constexpr std::int32_t waiting = 2;
constexpr std::int32_t waiting_store = 3;
constexpr std::int32_t through_store = 5;
constexpr std::int32_t stored = 6;
constexpr std::int32_t finished = 7;
constexpr std::int32_t failed = 8;
constexpr std::int32_t canceled = 9;
constexpr std::int32_t rejected = 10;
constexpr std::int32_t paused = 12;
}  // namespace transaction_state

/// TransactionMachine is what a transaction asks of the machine it creates,
/// owns and deletes; TransferMachine implements it.
///
/// Engine thread only.
class TransactionMachine {
 public:
  virtual ~TransactionMachine() = default;

  /// Ends the transaction as canceled with `reason`; the first reason is
  /// kept and announced once.
  virtual void finish(const std::string& reason) = 0;
  /// Wakes the machine (a peer machine starts its transfer anew).
  virtual void wake() = 0;
  /// The service's record of the transaction changed (a pushed change or
  /// a resynchronisation) and has `status` now.
  virtual void record_changed(std::int32_t status) = 0;
  /// The peer can be reached at these endpoints, or not any more.
  virtual void peer_available(const Endpoints& local, const Endpoints& external) = 0;
  virtual void peer_unavailable() = 0;
  /// A user's device came online or went offline.
  virtual void on_presence(const std::string& user, bool online, const vimo::UUID& device,
                           bool connected) = 0;
  /// The machine's common action.
  virtual void action() = 0;
  /// The share done, from 0 to 1.
  virtual float progress() const = 0;
  /// Waits until the machine's coroutine has ended (suspends).
  virtual void join() = 0;

  /// Which constructor built the machine: a fixed text per constructor,
  /// for logs and the transaction's tests.
  std::string origin;
};

/// ReceivingMachine is the receiving side's interface of a machine.
class ReceivingMachine {
 public:
  virtual ~ReceivingMachine() = default;
  /// Accepts the files, into the subfolder `destination` of the download
  /// directory or the download directory itself.
  virtual void accept(const boost::optional<std::string>& destination) = 0;
  virtual void reject() = 0;
};

}  // namespace machine
}  // namespace engine
