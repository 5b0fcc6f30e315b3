/*
 * Asks an internet gateway found through UPnP to forward a port to this device, and takes the
 * forwarding back when the mapping object goes away. `Gateway` wraps the blocking miniupnpc calls;
 * the `UPnP` methods run them through `sched::background` under `mutex_`, except for a release on
 * a thread without a scheduler. `initialize` comes first, because discovery fills in the control
 * URL and service type that the other commands send. A `PortMapping` from `setup_redirect` keeps
 * its `UPnP` alive through `owner`, and an empty `owner` means there is nothing to release.
 */
#include "net/transport/upnp.hh"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "sched/core/background.hh"
#include "sched/core/scheduler.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("net.UPnP");

namespace net {

namespace {
constexpr const char* description = "Tolvane";
constexpr const char* no_device = "no UPnP device answered (error %s)";
constexpr const char* no_gateway = "no internet gateway among the UPnP devices";
constexpr const char* refused = "the gateway refused the port mapping: %s";
constexpr const char* not_found = "the gateway lost the port mapping: %s";
constexpr const char* twice = "UPnP is initialised already";
constexpr const char* not_ready = "UPnP is not initialised";
constexpr const char* no_address = "the gateway reports no public address";
constexpr const char* unknown = "(unknown)";

// Upper case, as the gateway commands take the protocol; `to_string` gives lower case.
const char* protocol_text(UPnP::Protocol protocol) {
  return protocol == UPnP::Protocol::tcp ? "TCP" : "UDP";
}
}  // namespace

const char* to_string(UPnP::Protocol protocol) {
  switch (protocol) {
    case UPnP::Protocol::tcp:
      return "tcp";
    case UPnP::Protocol::udp:
      return "udp";
  }
  return "udp";
}

/// What discovery learnt of the gateway; miniupnpc's structures, freed
/// once neither the client nor a background command holds it.
struct UPnP::Gateway {
  UPNPDev* devices = nullptr;
  UPNPUrls urls{};
  IGDdatas data{};
  char local_address[64] = {};
  // Stays empty when the gateway reports no address. Discovery succeeds all the same, and only
  // `external_ip` raises for it.
  std::optional<std::string> external_address;
  int status = 0;

  // Also runs after a failed discovery: `urls` starts zeroed, so freeing it then only frees null
  // pointers.
  ~Gateway() {
    FreeUPNPUrls(&urls);
    if (devices) freeUPNPDevlist(devices);
  }

  void discover() {
    int error = 0;
    // The first argument is a delay in milliseconds, so this can block for two seconds or more and
    // must stay off the engine's coroutines.
    devices = upnpDiscover(2000, nullptr, nullptr, 0, 0, 2, &error);
    if (!devices) {
      VIMO_LOG(2, "discovery failed with %s", error);
      throw std::runtime_error(vimo::format_string(no_device, error));
    }
    // Besides the status, this fills `urls`, `data` and `local_address`, which the mapping
    // commands below depend on.
    status = UPNP_GetValidIGD(devices, &urls, &data, local_address, sizeof local_address);
    VIMO_LOG(2, "gateway status %s", status);
    if (status == 0) throw std::runtime_error(no_gateway);
    char address[16] = {};
    // A zero result with an empty text counts as no address.
    if (UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, address) == 0 &&
        address[0])
      external_address = address;
  }

  // Tries the any-port command first, where the gateway may grant another external port and writes
  // it to `reserved`; if that is refused, it asks for exactly `port`. For example, a request for
  // 6881 may be granted 51000, which gives external port "51000" and internal port "6881".
  // `mapping` is filled only after the last step that can throw.
  void add(UPnP::Protocol protocol, std::uint16_t port, const std::string& lease,
           PortMapping& mapping) {
    const std::string text = std::to_string(port);
    const char* proto = protocol_text(protocol);
    VIMO_LOG(2, "mapping %s %s to %s:%s", proto, text, local_address, text);
    char reserved[6] = {};
    int result =
        UPNP_AddAnyPortMapping(urls.controlURL, data.first.servicetype, text.c_str(), text.c_str(),
                               local_address, description, proto, nullptr, lease.c_str(), reserved);
    if (result != 0) {
      VIMO_LOG(2, "any-port mapping refused: %s", strupnperror(result));
      result =
          UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, text.c_str(), text.c_str(),
                              local_address, description, proto, nullptr, lease.c_str());
      if (result != 0) throw std::runtime_error(vimo::format_string(refused, strupnperror(result)));
      // Copies at most 5 characters into the zeroed 6, so the longest port, "65535", keeps its
      // terminator.
      std::strncpy(reserved, text.c_str(), sizeof reserved - 1);
    }
    char client[16] = {}, internal[6] = {}, duration[16] = {};
    // Reads the entry back under the granted port, which confirms that it exists and yields the
    // internal port as the gateway recorded it.
    result =
        UPNP_GetSpecificPortMappingEntry(urls.controlURL, data.first.servicetype, reserved, proto,
                                         nullptr, client, internal, nullptr, nullptr, duration);
    if (result != 0) throw std::runtime_error(vimo::format_string(not_found, strupnperror(result)));
    mapping.protocol = protocol;
    mapping.internal_host = local_address;
    mapping.internal_port = internal;
    mapping.external_host = external_address.value_or("");
    mapping.external_port = reserved;
  }

  // Renewing means adding the same mapping again with a new lease. It names the external port
  // already granted, which may differ from the internal one.
  void renew(const PortMapping& mapping, const std::string& lease) {
    const char* proto = protocol_text(mapping.protocol);
    const int result =
        UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, mapping.external_port.c_str(),
                            mapping.internal_port.c_str(), mapping.internal_host.c_str(),
                            description, proto, nullptr, lease.c_str());
    if (result != 0) throw std::runtime_error(vimo::format_string(refused, strupnperror(result)));
  }

  std::int64_t left(const std::string& external_port, UPnP::Protocol protocol) {
    char client[16] = {}, internal[6] = {}, duration[16] = {};
    const int result = UPNP_GetSpecificPortMappingEntry(
        urls.controlURL, data.first.servicetype, external_port.c_str(), protocol_text(protocol),
        nullptr, client, internal, nullptr, nullptr, duration);
    if (result != 0) throw std::runtime_error(vimo::format_string(not_found, strupnperror(result)));
    // The remaining time arrives as decimal text in seconds, so "3540" gives 3540; text without
    // leading digits gives 0.
    return std::strtoll(duration, nullptr, 10);
  }

  void remove(const std::string& external_port, UPnP::Protocol protocol) {
    VIMO_LOG(2, "deleting the mapping of %s", external_port);
    const int result =
        UPNP_DeletePortMapping(urls.controlURL, data.first.servicetype, external_port.c_str(),
                               protocol_text(protocol), nullptr);
    // A refused deletion is only logged, so a release does not fail because of the gateway's
    // answer.
    VIMO_LOG(3, "delete: %s", result == 0 ? "done" : strupnperror(result));
  }
};

std::shared_ptr<UPnP> UPnP::make(sched::Duration lease) {
  // The object must belong to a shared pointer, because `setup_redirect` calls
  // `shared_from_this()`.
  return std::shared_ptr<UPnP>(new UPnP(lease));
}

UPnP::UPnP(sched::Duration lease) : lease_(lease) {}

UPnP::~UPnP() = default;

void UPnP::initialize() {
  VIMO_LOG(2, "%s: discovering the gateway", *this);
  sched::Mutex::Lock lock(mutex_);
  if (gateway_) throw vimo::Exception(twice);
  gateway_ = std::make_shared<Gateway>();
  auto gateway = gateway_;
  sched::background([gateway] { gateway->discover(); });
  VIMO_LOG(3, "%s: local address %s, status %s, public address %s", *this, gateway_->local_address,
           gateway_->status, gateway_->external_address.value_or(unknown));
  // `gateway_` is already set before discovery runs, so it does not show that discovery succeeded.
  // This flag does, and `setup_redirect` tests both.
  available_ = true;
}

std::string UPnP::external_ip() {
  sched::Mutex::Lock lock(mutex_);
  if (!gateway_) throw vimo::Exception(not_ready);
  if (!gateway_->external_address) throw vimo::Exception(no_address);
  return *gateway_->external_address;
}

PortMapping UPnP::setup_redirect(Protocol protocol, std::uint16_t port) {
  VIMO_LOG(2, "%s: mapping %s port %s", *this, to_string(protocol), port);
  sched::Mutex::Lock lock(mutex_);
  if (!gateway_ || !available_) throw vimo::Exception(not_ready);
  auto self = shared_from_this();
  auto gateway = gateway_;
  // The command's lambda copies this pointer, so the mapping it writes to lives at least as long
  // as the lambda.
  auto mapping = std::make_shared<PortMapping>();
  // The lease goes out as whole seconds in text: 90 minutes become "5400", and a fraction of a
  // second is cut off.
  const std::string lease =
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(lease_).count());
  sched::background([=] { gateway->add(protocol, port, lease, *mapping); });
  // Set only once the command has succeeded. If `add` throws, the mapping has no owner and its
  // destructor sends no deletion.
  mapping->owner = self;
  VIMO_LOG(2, "%s: %s", *this, *mapping);
  // The move passes `owner` to the result, so destroying the emptied local does not delete the new
  // mapping.
  return std::move(*mapping);
}

void UPnP::renew(const PortMapping& mapping) {
  VIMO_LOG(2, "%s: renewing %s", *this, mapping);
  sched::Mutex::Lock lock(mutex_);
  if (!gateway_) throw vimo::Exception(not_ready);
  auto gateway = gateway_;
  // Copied field by field with `owner` left empty; with an owner, the copy's destructor would
  // delete the very mapping being renewed. `external_host` is left out because `Gateway::renew`
  // does not read it.
  PortMapping copy;
  copy.protocol = mapping.protocol;
  copy.internal_host = mapping.internal_host;
  copy.internal_port = mapping.internal_port;
  copy.external_port = mapping.external_port;
  const std::string lease =
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(lease_).count());
  auto shared = std::make_shared<PortMapping>(std::move(copy));
  sched::background([gateway, shared, lease] { gateway->renew(*shared, lease); });
}

std::int64_t UPnP::lease_left(const PortMapping& mapping) {
  sched::Mutex::Lock lock(mutex_);
  if (!gateway_) throw vimo::Exception(not_ready);
  auto gateway = gateway_;
  const std::string port = mapping.external_port;
  const Protocol protocol = mapping.protocol;
  std::int64_t seconds = 0;
  sched::background(
      [&seconds, gateway, port, protocol] { seconds = gateway->left(port, protocol); });
  return seconds;
}

void UPnP::release_mapping(PortMapping& mapping) {
  VIMO_LOG(2, "%s: releasing %s", *this, mapping);
  if (!gateway_) throw vimo::Exception(not_ready);
  // Copied out so that the command holds no reference to `mapping`, which may be in the middle of
  // its destruction.
  const std::string port = mapping.external_port;
  const Protocol protocol = mapping.protocol;
  auto gateway = gateway_;
  // Without a scheduler on this thread there is no coroutine to suspend, so the deletion runs
  // right here and blocks the caller, without taking `mutex_`.
  if (!sched::current_scheduler()) {
    gateway->remove(port, protocol);
    return;
  }
  sched::Mutex::Lock lock(mutex_);
  sched::background([gateway, port, protocol] { gateway->remove(port, protocol); });
}

void UPnP::print(std::ostream& out) const { out << "UPnP " << static_cast<const void*>(this); }

// Moving hands over the duty to release: the source ends without an owner, so only the new object
// asks for the deletion.
PortMapping::PortMapping(PortMapping&& other) noexcept
    : internal_host(std::move(other.internal_host)),
      internal_port(std::move(other.internal_port)),
      external_host(std::move(other.external_host)),
      external_port(std::move(other.external_port)),
      protocol(other.protocol),
      owner(std::move(other.owner)) {
  other.owner.reset();
}

PortMapping& PortMapping::operator=(PortMapping&& other) noexcept {
  if (this != &other) {
    // The mapping held so far is released before its fields are overwritten, since the deletion
    // needs its port and protocol. Self-assignment is excluded above because it would release the
    // mapping it is meant to keep.
    release_or_warn();
    internal_host = std::move(other.internal_host);
    internal_port = std::move(other.internal_port);
    external_host = std::move(other.external_host);
    external_port = std::move(other.external_port);
    protocol = other.protocol;
    owner = std::move(other.owner);
    other.owner.reset();
  }
  return *this;
}

PortMapping::~PortMapping() { release_or_warn(); }

void PortMapping::release() {
  if (!owner) return;
  // Emptying `owner` first makes any later call return at once, even if this release throws, so
  // the destructor does not try again. The local pointer keeps the `UPnP` alive during the call.
  auto upnp = std::move(owner);
  upnp->release_mapping(*this);
}

// Used by the destructor and the move assignment, where an escaping exception would end the
// program; it becomes a warning instead.
void PortMapping::release_or_warn() noexcept {
  try {
    release();
  } catch (...) {
    VIMO_WARNING("%s: not released: %s", *this, vimo::exception_string());
  }
}

void PortMapping::print(std::ostream& out) const {
  // Without a known public address the text begins with an empty host, as in "tcp(:51000 ->
  // host:6881)".
  out << (protocol == UPnP::Protocol::tcp ? "tcp(" : "udp(") << external_host << ":"
      << external_port << " -> " << internal_host << ":" << internal_port << ")";
}

}  // namespace net
