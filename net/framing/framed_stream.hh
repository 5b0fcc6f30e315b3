#pragma once
// Packets as digest-checked frames on a byte stream.
#include <iosfwd>

#include "crypto/bytes.hh"
#include "net/framing/packet_stream.hh"
#include "net/limits.hh"
#include "sched/duration.hh"
#include "sched/net/socket.hh"
#include "sched/sync/mutex.hh"

namespace net {

/// FramedStream carries packets over a byte stream (normally a socket) as
/// frames: a 32-bit big-endian digest length, the SHA-1 digest of the
/// payload, a 32-bit big-endian payload length and the payload. The digest
/// detects damage in transit; it authenticates nothing.
///
///     net::FramedStream frames(socket);
///     frames.write(packet);
///     net::Packet answer = frames.read();
///
/// Each frame is read and written whole under its own direction's lock, so
/// coroutines may send and read at the same time without mixing bytes.
/// The byte stream is not owned and outlives the framed stream.
///
/// On a socket, the wait for a frame's first byte has no limit, but once a
/// frame has begun its bytes may pause for at most `idle_limit`: a peer
/// that announces a payload and never sends it is cut off then.
///
/// A frame may come without a digest (its digest length 0) where its taker
/// checks the bytes itself (leave_undigested): a reader that leaves checks
/// to the takers hands it on as such (came_bare), and every check of it
/// (check_digest, digest_holds) fails, as for a damaged frame.
///
/// Large frames (limits::pool_write_bytes and more) are written to a
/// socket from the scheduler's background pool, the coroutine's thread
/// going on meanwhile (see net::Socket::write_from_pool).
///
/// Digests of large frames (limits::pool_digest_bytes and more) are taken
/// on the scheduler's background pool, so that the coroutine that sends or
/// reads goes on with the next frame meanwhile, unless the packet comes
/// with the digest taken ahead where its bytes were made (digest_ahead); a reader that asked for it
/// (defer_checks) even leaves the check of a large frame it read to
/// whoever takes the packet (check_digest).
class FramedStream : public PacketStream {
 public:
  FramedStream(sched::Scheduler& scheduler, std::iostream& stream,
               const sched::OptionalDuration& idle_limit = limits::frame_idle_time);
  /// On the calling thread's scheduler.
  explicit FramedStream(std::iostream& stream,
                        const sched::OptionalDuration& idle_limit = limits::frame_idle_time);
  ~FramedStream() override;

  /// Reads one frame (suspends). Raises net::ProtocolError for a digest or
  /// payload length above the limits of limits.hh (nothing is allocated for
  /// it), net::ShortRead when the stream ends inside the frame,
  /// net::FrameDigestError when the payload does not match its digest (the
  /// frame is consumed), net::TimeoutError when a begun frame pauses past
  /// the idle limit (the rest of the frame is then lost: drop the
  /// connection), and what the stream raises (the network errors of a
  /// socket).
  Packet read() override;
  /// The same, when the frame's first byte comes within `wait` (a wait
  /// that runs out consumes nothing); on a stream that is not a socket it
  /// waits as `read`.
  std::optional<Packet> read_within(const sched::Duration& wait) override;
  /// Leaves the digest check of large frames to whoever takes the packets
  /// from now on: `read` returns them with the digest they announced
  /// (Packet::unchecked_digest), to be checked with check_digest before
  /// their bytes are used. True: this stream does.
  bool defer_checks() override;

  /// Writes `packet` as one frame and flushes (suspends). Raises
  /// net::FrameError for a packet above the payload limit (nothing is
  /// written) and what the stream raises.
  void send(Packet& packet) override;
  /// Writes `head` and `packet` as the payload of one frame, without
  /// joining them first (suspends); raises as `send`.
  void send_after(const vimo::Byte* head, std::size_t head_size, Packet& packet) override;

  void print(std::ostream& out) const override;

 private:
  std::optional<Packet> read_frame(const sched::OptionalDuration& first_byte);
  /// One frame, read under the read lock; a large one comes with its
  /// digest unchecked.
  std::optional<Packet> read_locked(const sched::OptionalDuration& first_byte);
  /// Writes one frame of `packet` after `head` from the pool, under the
  /// write lock; false when the socket cannot (written as usual then).
  bool write_from_pool(const crypto::Bytes& digest, const vimo::Byte* head, std::size_t head_size,
                       Packet& packet);

  std::iostream* stream_;
  // The stream as a socket, when it is one: the idle limit works on it.
  Socket* socket_;
  sched::OptionalDuration idle_limit_;
  sched::Mutex write_mutex_;
  sched::Mutex read_mutex_;
  bool defer_checks_ = false;
};

/// Checks the digest a packet still carries unchecked (see
/// FramedStream::defer_checks) against its bytes, on the background pool
/// for a large one (suspends), and drops it; a packet without one passes.
/// Raises net::FrameDigestError when they differ.
void check_digest(Packet& packet);

/// Takes the digest of the frame that `packet` is to travel in after
/// `head`, where it is called: on any thread, the packet left alone
/// meanwhile, as the pool job that made its bytes does. The frame's writer
/// then takes none of its own when the packet goes after that head (after
/// another it digests the frame as usual). The bytes must stay as they
/// are until the packet is sent.
void digest_ahead(const FrameHead& head, Packet& packet);

/// Sends `packet` after `head` in a frame without a digest: for a packet
/// whose taker checks its bytes itself (a sealed block), and only to a
/// peer that reads such frames. As digest_ahead, after another head the
/// writer digests the frame as usual.
void leave_undigested(const FrameHead& head, Packet& packet);

/// Whether `packet` came in a frame without a digest (see
/// leave_undigested): its bytes are checked by nobody but its taker.
bool came_bare(const Packet& packet);

/// Whether the digest a packet still carries unchecked matches its bytes
/// (true for a packet without one), computed where it is called: on any
/// thread, the packet left alone meanwhile.
bool digest_holds(const Packet& packet);

}  // namespace net
