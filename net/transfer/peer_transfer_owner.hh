#pragma once
// What the peer part of a transfer needs of the transfer machine that owns
// it and of the transaction that machine belongs to.
#include <cstdint>
#include <string>
#include <vector>

#include "sched/sync/barrier.hh"

namespace net {

/// The transaction states the peer part of a transfer shows.
namespace transaction_state {
constexpr std::int32_t connecting = 4;
constexpr std::int32_t transferring = 5;
constexpr std::int32_t transferred = 6;
constexpr std::int32_t paused = 12;
}  // namespace transaction_state

/// PeerUser is the other party of a transfer as the client state knows it:
/// the user's identifier (the first text of its devices' key records) and
/// the identifiers of its devices (their records' second text).
struct PeerUser {
  std::string id;
  std::vector<std::string> devices;
  /// Whether the transfer goes to the user's own other devices.
  bool self = false;
};

/// PeerTransferOwner is the transfer machine that owns a peer part: its
/// barriers, its transaction's state, pause barrier and error text, and
/// the peer user. Implemented by the transfer machines; every call runs on
/// the engine thread.
class PeerTransferOwner {
 public:
  virtual ~PeerTransferOwner();

  /// The machine's number, for names and log lines.
  virtual std::int32_t number() const = 0;
  /// The transaction's identifier text.
  virtual std::string transaction_id() const = 0;
  /// Open once the transfer is complete.
  virtual sched::Barrier& completed() = 0;
  /// Open once the machine is being stopped.
  virtual sched::Barrier& stopped() = 0;
  /// Opened by the peer part on a fatal error.
  virtual sched::Barrier& failed() = 0;
  /// The transaction's pause barrier: open while it is paused.
  virtual sched::Barrier& pause() = 0;
  virtual void set_transaction_state(std::int32_t state) = 0;
  virtual std::int32_t transaction_state() const = 0;
  /// Keeps the text of the error that ended the transfer.
  virtual void set_error_text(const std::string& text) = 0;
  /// Whether the whole transfer is complete.
  virtual bool finished() const = 0;
  /// Fraction of the transfer done, 1.0 when complete.
  virtual double progress() const = 0;
  /// The other party; raises the client state's lookup error when the
  /// user can be neither found nor fetched (may suspend).
  virtual PeerUser peer_user() = 0;
  /// This device's identifier, as its key record carries it.
  virtual std::string own_device() const = 0;
};

}  // namespace net
