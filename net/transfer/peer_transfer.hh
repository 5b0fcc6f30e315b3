#pragma once
// The peer part of a transfer machine: reaching the other party of a
// transaction and running the exchange with it, as a state machine.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/transfer/peer_transfer_owner.hh"
#include "sched/core/timer.hh"
#include "sched/fsm/machine.hh"
#include "sched/sync/barrier.hh"
#include "vimo/core/printable.hh"

namespace net {

/// Endpoint is one address of a peer: a host text and a port.
struct Endpoint {
  std::string host;
  std::int32_t port = 0;
  bool operator==(const Endpoint& other) const { return host == other.host && port == other.port; }
};
std::ostream& operator<<(std::ostream& out, const Endpoint& endpoint);
std::ostream& operator<<(std::ostream& out, const std::vector<Endpoint>& endpoints);

/// PeerTransfer keeps trying to reach the other party of a transaction and
/// runs the data exchange with it until the transfer is complete, stopped
/// or failed, resting while the transaction is paused. Its state machine:
///
///   starting        checks whether everything was transferred, then `start`
///   setting_up      publishes this device's endpoints (`set_up`)
///   awaiting_endpoints  the peer's endpoints are not known
///   awaiting_device the peer user has no device to talk to
///   connecting      obtains a connection (`connect`); network errors retry
///   transferring    runs the exchange (`transfer`); network and frame
///                   errors reconnect, any other error is fatal
///   paused          the transaction is paused; its end starts over
///   finished        `finish`; the end of `run`
///
/// `stopped` is reached from every state but `paused` and `finished` when
/// the owner's `stopped` barrier opens, and from `paused` by way of
/// `starting`. A fatal error keeps its text in the transaction and opens the
/// owner's `failed` barrier. Derived kinds fill the hooks. Engine thread.
class PeerTransfer : public vimo::Printable {
 public:
  explicit PeerTransfer(PeerTransferOwner& owner);
  ~PeerTransfer() override;
  PeerTransfer(const PeerTransfer&) = delete;
  PeerTransfer& operator=(const PeerTransfer&) = delete;

  void print(std::ostream& out) const override;
  /// Fraction done; the owner's by default.
  virtual double progress() const;
  /// Whether the transfer is complete; the owner's `finished` by default.
  virtual bool done() const;

  /// Decides the device barriers, calls `begin`, then runs the machine
  /// until `finished` has ended (suspends). Raises what no transition
  /// takes, and the lookup error of the peer user.
  void run();
  /// The peer's endpoints are known (again): interrupts a wait for them,
  /// and a connection attempt that dials others.
  void set_endpoints(const std::vector<Endpoint>& first, const std::vector<Endpoint>& second);
  /// The peer's endpoints are no longer valid: interrupts a connection.
  void clear_endpoints();
  /// Decides anew whether the peer user has a device to talk to; the owner
  /// calls it when the user's record changes (may suspend).
  void update_devices();

  sched::fsm::Machine& machine() { return machine_; }
  PeerTransferOwner& owner() const { return *owner_; }
  const std::vector<Endpoint>& first_endpoints() const { return first_endpoints_; }
  const std::vector<Endpoint>& second_endpoints() const { return second_endpoints_; }
  std::int32_t attempts() const { return attempts_; }
  const sched::Barrier& device_present() const { return device_present_; }
  const sched::Barrier& endpoints_present() const { return endpoints_present_; }
  /// Whether the machine is in `connecting` now.
  bool connecting() const { return machine_.current() == connecting_; }

 protected:
  virtual void set_up() = 0;
  virtual void connect() = 0;
  virtual void wait_for_endpoints() = 0;
  virtual void transfer() = 0;
  virtual void wait_for_device() = 0;
  virtual void finish() = 0;
  virtual void start() = 0;
  virtual void begin() = 0;

  /// Shows state 4, or when data was flowing, state 4 only after 5 seconds
  /// without a new transfer.
  void mark_waiting();
  /// A connection attempt reads the peer's endpoints now.
  void endpoints_taken();
  /// Every endpoint the attempt read has failed: endpoints that came since,
  /// or come later, start the attempt again with them.
  void endpoints_used_up();

  std::int32_t attempts_ = 0;

 private:
  void progress_check();
  void fatal(std::exception_ptr error, bool error_level);

  PeerTransferOwner* owner_;
  sched::fsm::Machine machine_;
  sched::Barrier device_present_;
  sched::Barrier device_absent_;
  sched::Barrier endpoints_present_;
  sched::Barrier endpoints_absent_;
  /// Opened while connecting once the attempt's endpoints are used up and
  /// others have come; closed when the attempt starts again with them.
  sched::Barrier endpoints_moved_;
  /// Whether other endpoints came since the attempt read them, and whether
  /// those it read are used up.
  bool endpoints_newer_ = false;
  bool endpoints_spent_ = false;
  std::vector<Endpoint> first_endpoints_;
  std::vector<Endpoint> second_endpoints_;
  std::unique_ptr<sched::Timer> status_timer_;
  const sched::fsm::State* connecting_ = nullptr;
};

}  // namespace net
