/*
 * Supplies the default behaviour of packet carriers, built on the `read` and `send` that each
 * stream implements; `write` commits pending bytes before `send` sees the packet.
 */
#include "net/framing/packet_stream.hh"

namespace net {

PacketStream::PacketStream(sched::Scheduler& scheduler) : scheduler_(&scheduler) {}

PacketStream::~PacketStream() = default;

void PacketStream::send_after(const vimo::Byte* head, std::size_t head_size, Packet& packet) {
  Packet joined;
  joined.reserve(head_size + packet.size());
  joined.write(reinterpret_cast<const char*>(head), static_cast<std::streamsize>(head_size));
  joined.write(reinterpret_cast<const char*>(packet.data()),
               static_cast<std::streamsize>(packet.size()));
  // Goes through `write` because the joined bytes may still be uncommitted.
  write(joined);
}

bool PacketStream::defer_checks() { return false; }

std::optional<Packet> PacketStream::read_within(const sched::Duration&) { return read(); }

void PacketStream::write(Packet& packet) {
  packet.flush();
  send(packet);
}

}  // namespace net
