#pragma once
// The abstract carrier of whole packets.
#include <optional>

#include "net/framing/packet.hh"
#include "sched/duration.hh"
#include "vimo/core/printable.hh"

namespace sched {
class Scheduler;
}

namespace net {

/// PacketStream is anything that carries whole packets between two peers:
/// the framed stream over a byte stream, the channel multiplexer and its
/// channels. Coroutines of its scheduler's thread only.
class PacketStream : public vimo::Printable {
 public:
  explicit PacketStream(sched::Scheduler& scheduler);
  ~PacketStream() override;
  PacketStream(const PacketStream&) = delete;
  PacketStream& operator=(const PacketStream&) = delete;

  /// The next whole packet (suspends until there is one).
  virtual Packet read() = 0;
  /// The next whole packet when one begins to arrive within `wait`, else
  /// none, with nothing of the stream consumed (suspends). This one waits
  /// without limit; streams that can wait for a limited time do so.
  virtual std::optional<Packet> read_within(const sched::Duration& wait);
  /// Transmits `packet`'s committed bytes as one packet (suspends until
  /// the stream below has taken them).
  virtual void send(Packet& packet) = 0;
  /// Transmits the `head_size` bytes at `head`, then `packet`'s committed
  /// bytes, as one packet (suspends, as `send`). This one joins them in a
  /// new packet; streams that can send the two apart do so without it.
  virtual void send_after(const vimo::Byte* head, std::size_t head_size, Packet& packet);
  /// Asks the stream to leave the checks of the packets it reads to whoever
  /// takes them (net::check_digest); whether it does. This one does not.
  virtual bool defer_checks();
  /// Flushes what was written into `packet`, then sends it (suspends, as
  /// `send`).
  void write(Packet& packet);

  sched::Scheduler& scheduler() const { return *scheduler_; }

 private:
  sched::Scheduler* scheduler_;
};

}  // namespace net
