#pragma once
// The kind of peer transfer that moves a transaction's data over a
// connection between the two devices.
#include <memory>
#include <string>

#include "net/framing/channel.hh"
#include "net/framing/framed_stream.hh"
#include "net/peer/peer_connection.hh"
#include "net/peer/peer_server.hh"
#include "net/transfer/peer_services.hh"
#include "net/transfer/peer_transfer.hh"
#include "net/transport/upnp.hh"
#include "sched/core/thread.hh"

namespace net {

/// Environment settings of the peer-to-peer transfer.
/// Not empty: no port is opened on the gateway.
constexpr const char* no_upnp_variable = "TOLVANE_NO_UPNP";
/// Not empty: the one local address this device publishes.
constexpr const char* local_address_variable = "TOLVANE_LOCAL_ADDRESS";
/// Not empty: the public address this device publishes (with the peer
/// server's own port).
constexpr const char* public_address_variable = "TOLVANE_PUBLIC_ADDRESS";

/// PeerToPeerTransfer runs a transaction's exchange over a connection
/// between the two devices. It owns a peer server; at set-up it publishes
/// this device's endpoints (its local addresses and the public port it
/// opens on the gateway with UPnP, whose lease it renews while it lives);
/// to connect it takes whichever road comes first, the peer connecting to
/// its server or this device reaching the peer directly or through the
/// relay, and keeps only a peer that is a device of the transaction's
/// other user; then it builds the framed stream, the multiplexer and the
/// peer part's procedure table on the connection. Engine thread.
class PeerToPeerTransfer : public PeerTransfer {
 public:
  /// Starts listening at once and starts opening the public port when the
  /// caller next yields.
  PeerToPeerTransfer(PeerPart& part, PeerService& service);
  /// Stops the port opener, closes the connection and deletes the mapping
  /// (suspends).
  ~PeerToPeerTransfer() override;

  void print(std::ostream& out) const override;
  double progress() const override;
  bool done() const override;

  PeerServer& server() { return server_; }
  const PortMapping& mapping() const { return mapping_; }
  /// Closes and forgets the current connection.
  void drop_connection();
  /// The connection of the running exchange, or null.
  const PeerConnection* connection() const { return connection_.get(); }
  /// Whether attempt `n` of connecting is announced to the event queue.
  static bool announced(std::int32_t n);

 protected:
  void set_up() override;
  void connect() override;
  void wait_for_endpoints() override;
  void transfer() override;
  void wait_for_device() override;
  void finish() override;
  void start() override;
  void begin() override;

 private:
  std::unique_ptr<PeerConnection> establish();
  void open_port();
  /// Tells the part of every connection that waits in the server while
  /// the transfer does not connect.
  void watch_arrivals();

  std::unique_ptr<FramedStream> framed_stream_;
  std::unique_ptr<ChannelMux> multiplexer_;
  std::unique_ptr<RpcBase> procedures_;
  PeerPart* part_;
  PeerService* service_;
  PeerServer server_;
  std::shared_ptr<UPnP> upnp_;
  PortMapping mapping_;
  std::unique_ptr<sched::Thread> port_opener_;
  std::unique_ptr<sched::Thread> arrivals_;
  std::unique_ptr<PeerConnection> connection_;
};

}  // namespace net
