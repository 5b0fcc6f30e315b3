#pragma once
// Port mapping on the internet gateway device of the local network.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sched/duration.hh"
#include "sched/sync/mutex.hh"
#include "vimo/core/printable.hh"

namespace net {

class PortMapping;

/// UPnP is the engine's client of the local network's internet gateway:
/// it discovers the gateway, learns this device's local address and the
/// gateway's public one, and asks it to forward a public port here for a
/// finite lease. Every gateway command runs on the background pool while
/// the calling coroutine waits, one command at a time per object. Always
/// held by a shared pointer (`make`).
///
///     auto upnp = net::UPnP::make();
///     upnp->initialize();                                  // suspends ~2 s
///     net::PortMapping m = upnp->setup_redirect(net::UPnP::Protocol::tcp, port);
///     upnp->renew(m);                                      // before the lease ends
class UPnP : public std::enable_shared_from_this<UPnP>, public vimo::Printable {
 public:
  enum class Protocol : std::int32_t { tcp = 0, udp = 1 };
  struct Gateway;

  static std::shared_ptr<UPnP> make(sched::Duration lease = std::chrono::minutes(20));
  ~UPnP() override;

  /// Discovers the gateway (suspends). Raises std::runtime_error when no
  /// gateway answers, vimo::Exception when called a second time.
  void initialize();
  bool available() const { return available_; }
  /// The gateway's public address; vimo::Exception when unknown.
  std::string external_ip();
  /// Forwards a public port (the same one when free, else one the gateway
  /// picks) to `port` here for the lease (suspends). std::runtime_error
  /// when the gateway refuses.
  PortMapping setup_redirect(Protocol protocol, std::uint16_t port);
  /// Extends the mapping's lease (suspends); std::runtime_error when the
  /// gateway refuses.
  void renew(const PortMapping& mapping);
  /// Seconds the gateway still keeps the mapping (suspends);
  /// std::runtime_error when it no longer has it.
  std::int64_t lease_left(const PortMapping& mapping);
  /// Deletes the mapping on the gateway; runs directly on a thread without
  /// scheduler. Failures are logged only.
  void release_mapping(PortMapping& mapping);
  sched::Duration lease() const { return lease_; }

  void print(std::ostream& out) const override;

 private:
  explicit UPnP(sched::Duration lease);
  bool available_ = false;
  std::shared_ptr<Gateway> gateway_;
  sched::Mutex mutex_;
  sched::Duration lease_;
};

const char* to_string(UPnP::Protocol protocol);

/// PortMapping is one forwarding on the gateway, deleted when the mapping
/// is released or destroyed. Movable; the moved-from mapping is empty.
class PortMapping : public vimo::Printable {
 public:
  PortMapping() = default;
  PortMapping(PortMapping&& other) noexcept;
  PortMapping& operator=(PortMapping&& other) noexcept;
  ~PortMapping() override;

  bool valid() const { return owner != nullptr; }
  /// Deletes the forwarding (when valid) and empties the mapping.
  void release();
  void print(std::ostream& out) const override;

  std::string internal_host;
  std::string internal_port;
  std::string external_host;
  std::string external_port;
  UPnP::Protocol protocol = UPnP::Protocol::tcp;
  std::shared_ptr<UPnP> owner;

 private:
  /// release, with a failure logged instead of raised.
  void release_or_warn() noexcept;
};

}  // namespace net
