/*
 * Each write flushes the packet first and only then passes it to send.
 */
#include "net/packet_stream.hh"

namespace net {

PacketStream::PacketStream(sched::Scheduler& scheduler) : scheduler_(&scheduler) {}

PacketStream::~PacketStream() = default;

void PacketStream::write(Packet& packet) {
  packet.flush();
  send(packet);
}

}  // namespace net
