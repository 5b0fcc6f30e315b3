#pragma once
// A peer transfer that runs without a peer: progress advances over a set
// duration, then one local file is copied into the destination.
#include <string>

#include "net/transfer/peer_transfer.hh"
#include "sched/duration.hh"
#include "sched/sync/barrier.hh"

namespace engine {
namespace transfer {

/// SimulatedTransfer stands in for the exchange with a peer: its transfer
/// advances the progress in 100 ms steps over `duration`, then copies
/// `source` into `destination` (replacing a file of that name). Engine
/// thread.
class SimulatedTransfer : public net::PeerTransfer {
 public:
  SimulatedTransfer(net::PeerTransferOwner& owner, std::string source, std::string destination,
                    sched::Duration duration);
  double progress() const override { return progress_; }
  bool done() const override { return progress_ >= 1.0f; }
  /// The next step raises net::Error (the machine connects again).
  void interrupt() { interrupted_ = true; }

 protected:
  void set_up() override;
  void connect() override;
  void wait_for_endpoints() override {}
  void transfer() override;
  void wait_for_device() override {}
  void finish() override {}
  void start() override {}
  void begin() override {}

 private:
  float progress_ = 0.0f;
  sched::Duration duration_;
  sched::Barrier running_;
  bool interrupted_ = false;
  std::string source_;
  std::string destination_;
};

}  // namespace transfer
}  // namespace engine
