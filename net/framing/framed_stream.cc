/*
 * Writes and reads frames on a byte stream: a 4-byte digest length, the digest, a 4-byte payload
 * length, the payload. A sender settles the digest first, then holds write_mutex_ until the whole
 * frame is out, by way of the pool for a large frame on a socket and through the stream otherwise.
 * A reader takes a whole frame under read_mutex_. Its digest is compared there, or left in
 * unchecked_digest for read_frame or, once defer_checks was called, for the taker to compare.
 */
#include "net/framing/framed_stream.hh"

#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "crypto/digest.hh"
#include "net/framing/big_endian.hh"
#include "net/framing/frame_error.hh"
#include "net/limits.hh"
#include "sched/core/background.hh"
#include "sched/core/scheduler.hh"
#include "vimo/bytes/stream.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("net.FramedStream");

namespace net {
namespace {

// Both peers must agree on it; SHA-1 is what the wire has always carried.
constexpr crypto::DigestAlgorithm frame_digest = crypto::DigestAlgorithm::sha1;

constexpr const char* digest_too_long = "peer announced a %s-byte frame digest, at most %s allowed";
constexpr const char* payload_too_large = "peer announced a %s-byte frame, at most %s allowed";
constexpr const char* packet_too_large = "cannot frame a packet of %s bytes, at most %s allowed";

crypto::Bytes digest_of(const Packet& packet) {
  return crypto::hash(crypto::BytesView(packet.data(), packet.size()), frame_digest);
}

// Whether the digest of `size` bytes is worth taking on the pool: large,
// and a coroutine of a scheduler is there to wait for it.
bool on_pool(std::size_t size) {
  return size >= limits::pool_digest_bytes && sched::current_scheduler() != nullptr &&
         sched::current_scheduler()->current() != nullptr;
}

// A digest taken on the pool. The job owns the packet's bytes while it
// runs: a coroutine terminated meanwhile leaves it nothing to touch, and
// the bytes go with the job. They come back to `packet` when it is done.
crypto::Bytes pool_digest(const vimo::Byte* head, std::size_t head_size, Packet& packet) {
  struct Job {
    vimo::Byte head[16];
    std::size_t head_size = 0;
    Packet packet;
    crypto::Bytes digest;
  };
  VIMO_ASSERT(head_size <= sizeof Job::head);
  auto job = std::make_shared<Job>();
  // The head is copied, as the caller's pointer may be gone before the job ends. It may be null
  // with size 0, which memcpy does not allow.
  if (head_size) std::memcpy(job->head, head, head_size);
  job->head_size = head_size;
  job->packet.take(std::move(packet));
  sched::background([job] {
    job->digest = crypto::hash({crypto::BytesView(job->head, job->head_size),
                                crypto::BytesView(job->packet.data(), job->packet.size())},
                               frame_digest);
  });
  packet.take(std::move(job->packet));
  return std::move(job->digest);
}

// Limits the socket's stream refills while it lives.
class IdleLimit {
 public:
  IdleLimit(Socket& socket, const sched::OptionalDuration& limit)
      : socket_(socket), kept_(socket.stream_read_timeout()) {
    socket_.stream_read_timeout(limit);
  }
  ~IdleLimit() { socket_.stream_read_timeout(kept_); }
  IdleLimit(const IdleLimit&) = delete;
  IdleLimit& operator=(const IdleLimit&) = delete;

 private:
  Socket& socket_;
  sched::OptionalDuration kept_;
};

}  // namespace

// socket_ is null when the stream is no Socket; then neither idle_limit_ nor the limit given to
// read_within is applied, and frames go out through the stream alone.
FramedStream::FramedStream(sched::Scheduler& scheduler, std::iostream& stream,
                           const sched::OptionalDuration& idle_limit)
    : PacketStream(scheduler),
      stream_(&stream),
      socket_(dynamic_cast<Socket*>(&stream)),
      idle_limit_(idle_limit) {}

FramedStream::FramedStream(std::iostream& stream, const sched::OptionalDuration& idle_limit)
    : FramedStream(sched::scheduler(), stream, idle_limit) {}

FramedStream::~FramedStream() = default;

void FramedStream::print(std::ostream& out) const {
  out << "FramedStream(" << static_cast<const void*>(stream_) << ")";
}

void FramedStream::send(Packet& packet) { send_after(nullptr, 0, packet); }

bool FramedStream::defer_checks() {
  defer_checks_ = true;
  return true;
}

void FramedStream::send_after(const vimo::Byte* head, std::size_t head_size, Packet& packet) {
  const std::size_t total = head_size + packet.size();
  VIMO_LOG_SCOPE(2, "%s: send %s bytes", *this, total);
  if (total > limits::frame_payload_max)
    throw FrameError(vimo::format_string(packet_too_large, total, limits::frame_payload_max));
  // Taken before the lock: other frames are written meanwhile.
  crypto::Bytes digest;
  // The digest covers head and payload together, so one taken ahead for channel 3 does not serve
  // when the packet goes out on channel 5 and is computed anew. An empty one, from
  // leave_undigested, goes out as digest length 0.
  if (packet.digest_ahead && packet.digest_ahead->head.is(head, head_size))
    digest = crypto::Bytes(packet.digest_ahead->digest.bytes, packet.digest_ahead->digest.size);
  else if (on_pool(total))
    digest = pool_digest(head, head_size, packet);
  else
    digest = crypto::hash(
        {crypto::BytesView(head, head_size), crypto::BytesView(packet.data(), packet.size())},
        frame_digest);
  // Good for one sending: the packet may be changed before it is sent again.
  packet.digest_ahead.reset();
  sched::Mutex::Lock lock(write_mutex_);
  if (socket_ && total >= limits::pool_write_bytes &&
      write_from_pool(digest, head, head_size, packet))
    return;
  vimo::StreamStateGuard guard(*stream_);
  // With the 20-byte SHA-1 and a payload of 4 + 100 bytes the frame is 00 00 00 14, the digest, 00
  // 00 00 68 and the payload: 132 bytes.
  write_uint32_be(*stream_, static_cast<std::uint32_t>(digest.size()));
  VIMO_LOG(4, "digest length %s", digest.size());
  stream_->write(reinterpret_cast<const char*>(digest.data()),
                 static_cast<std::streamsize>(digest.size()));
  VIMO_LOG(4, "digest %s", digest);
  write_uint32_be(*stream_, static_cast<std::uint32_t>(total));
  VIMO_LOG(4, "payload length %s", total);
  stream_->write(reinterpret_cast<const char*>(head), static_cast<std::streamsize>(head_size));
  stream_->write(reinterpret_cast<const char*>(packet.data()),
                 static_cast<std::streamsize>(packet.size()));
  VIMO_LOG(4, "payload written");
  stream_->flush();
}

bool FramedStream::write_from_pool(const crypto::Bytes& digest, const vimo::Byte* head,
                                   std::size_t head_size, Packet& packet) {
  // The frame's head (the two lengths, the digest and the packet's own
  // head) goes with the job; the packet's bytes stay where they are, owned
  // by the job while it runs.
  vimo::Byte front[4 + limits::frame_digest_max + 4 + sizeof FrameHead::bytes];
  std::size_t at = 0;
  const auto put_uint32 = [&front, &at](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) front[at++] = static_cast<vimo::Byte>(value >> (24 - 8 * i));
  };
  VIMO_ASSERT(digest.size() <= limits::frame_digest_max && head_size <= sizeof FrameHead::bytes);
  put_uint32(static_cast<std::uint32_t>(digest.size()));
  if (!digest.empty()) std::memcpy(front + at, digest.data(), digest.size());
  at += digest.size();
  put_uint32(static_cast<std::uint32_t>(head_size + packet.size()));
  if (head_size) std::memcpy(front + at, head, head_size);
  at += head_size;
  // The body below points into this moved packet, not the caller's, and the shared pointer goes
  // along with the write so that the bytes live as long as anyone holds it.
  auto kept = std::make_shared<Packet>(std::move(packet));
  const vimo::ReadOnlyWeakBuffer body(kept->data(),
                                      static_cast<vimo::ReadOnlyWeakBuffer::Size>(kept->size()));
  if (!socket_->write_from_pool(
          vimo::ReadOnlyWeakBuffer(front, static_cast<vimo::ReadOnlyWeakBuffer::Size>(at)), body,
          kept)) {
    packet.take(std::move(*kept));
    return false;
  }
  packet.take(std::move(*kept));
  VIMO_LOG(4, "frame of %s bytes written from the pool", head_size + packet.size());
  return true;
}

// The result can be dereferenced untested: an empty one is returned only when a first-byte limit
// was given, and here there is none.
Packet FramedStream::read() { return *read_frame(sched::OptionalDuration()); }

std::optional<Packet> FramedStream::read_within(const sched::Duration& wait) {
  return read_frame(wait);
}

std::optional<Packet> FramedStream::read_frame(const sched::OptionalDuration& first_byte) {
  std::optional<Packet> packet = read_locked(first_byte);
  // read_locked has released the lock by now, so another coroutine can read the next frame while
  // this digest is computed. A packet already compared carries no unchecked_digest and passes
  // straight through.
  if (packet && !defer_checks_) check_digest(*packet);
  return packet;
}

std::optional<Packet> FramedStream::read_locked(const sched::OptionalDuration& first_byte) {
  sched::Mutex::Lock lock(read_mutex_);
  vimo::StreamStateGuard guard(*stream_);
  VIMO_LOG_SCOPE(2, "%s: read", *this);
  // Declared after the lock and outside the block below, so the limit holds for the rest of the
  // frame and is restored before another reader gets the lock.
  std::optional<IdleLimit> idle;
  if (socket_ && (idle_limit_ || first_byte)) {
    // The next frame may be long in coming (as long as `first_byte` says);
    // once it has begun, the rest must follow.
    try {
      // Ends with the try block, so the socket has its former limit again before idle records that
      // as the one to restore. With 30 seconds for first_byte and 5 for idle_limit_, the frame may
      // take 30 to begin, and each later refill 5.
      std::optional<IdleLimit> waiting;
      if (first_byte) waiting.emplace(*socket_, first_byte);
      // peek waits for a byte without consuming it, so a timeout here leaves the stream at the
      // start of a frame and a later read can try again.
      if (stream_->peek() == std::char_traits<char>::eof()) throw ShortRead("a frame", 4, 0);
    } catch (const TimeoutError&) {
      if (!first_byte) throw;
      VIMO_LOG(3, "%s: no frame began within %s", *this, sched::duration_string(*first_byte));
      return std::nullopt;
    }
    if (idle_limit_) idle.emplace(*socket_, idle_limit_);
  }
  const std::uint32_t digest_size = read_uint32_be(*stream_);
  VIMO_LOG(4, "digest length %s", digest_size);
  if (digest_size > limits::frame_digest_max)
    throw ProtocolError(
        vimo::format_string(digest_too_long, digest_size, limits::frame_digest_max));
  unsigned char received[limits::frame_digest_max];
  read_fully(*stream_, received, digest_size, "a frame digest");
  VIMO_LOG(4, "digest read");
  const std::uint32_t size = read_uint32_be(*stream_);
  VIMO_LOG(3, "payload length %s", size);
  // Tested before the packet is allocated, so an announced size cannot claim more memory than the
  // limit.
  if (size > limits::frame_payload_max)
    throw ProtocolError(vimo::format_string(payload_too_large, size, limits::frame_payload_max));
  Packet packet(size);
  read_fully(*stream_, packet.data(), size, "a frame payload");
  VIMO_LOG(4, "payload read");
  // A frame without a digest goes to a taker that checks it itself, or
  // fails its check below.
  if ((size >= limits::pool_digest_bytes && (defer_checks_ || on_pool(size))) ||
      (digest_size == 0 && defer_checks_)) {
    packet.unchecked_digest = std::make_unique<FrameDigest>();
    // Size 0 records that no digest came. Only a deferring stream passes such a frame to its
    // taker; otherwise the comparison fails, below or in check_digest, as a SHA-1 is 20 bytes
    // long.
    packet.unchecked_digest->size = digest_size;
    std::memcpy(packet.unchecked_digest->bytes, received, digest_size);
    // Checked by the taker, or after the lock is released (read_frame):
    // the next frame may be read meanwhile.
    return std::optional<Packet>(std::move(packet));
  }
  const crypto::Bytes computed = digest_of(packet);
  VIMO_LOG(4, "computed digest %s", computed);
  if (computed.size() != digest_size || std::memcmp(computed.data(), received, digest_size) != 0) {
    VIMO_ERROR("%s: %s", *this, FrameDigestError().what());
    throw FrameDigestError();
  }
  VIMO_LOG(4, "digest checked");
  return std::optional<Packet>(std::move(packet));
}

void digest_ahead(const FrameHead& head, Packet& packet) {
  // Flushed so that the hash covers all that was written. The packet must stay unchanged from here
  // until it is sent, as send_after uses the stored digest without computing it again.
  packet.flush();
  const crypto::Bytes digest = crypto::hash(
      {crypto::BytesView(head.bytes, head.size), crypto::BytesView(packet.data(), packet.size())},
      frame_digest);
  VIMO_ASSERT(digest.size() <= limits::frame_digest_max);
  auto ahead = std::make_unique<DigestAhead>();
  ahead->head = head;
  ahead->digest.size = static_cast<std::uint32_t>(digest.size());
  std::memcpy(ahead->digest.bytes, digest.data(), digest.size());
  packet.digest_ahead = std::move(ahead);
}

void leave_undigested(const FrameHead& head, Packet& packet) {
  packet.flush();
  auto ahead = std::make_unique<DigestAhead>();
  ahead->head = head;
  // Size 0 with a matching head makes send_after skip hashing; sent behind another head, the
  // packet gets a digest after all.
  ahead->digest.size = 0;
  packet.digest_ahead = std::move(ahead);
}

bool came_bare(const Packet& packet) {
  return packet.unchecked_digest && packet.unchecked_digest->size == 0;
}

// Leaves unchecked_digest in place, so it can be asked again and came_bare still answers. It
// hashes on the calling thread, where check_digest may use the pool, and is false for a packet
// that came without a digest.
bool digest_holds(const Packet& packet) {
  if (!packet.unchecked_digest) return true;
  const crypto::Bytes computed = digest_of(packet);
  return computed.size() == packet.unchecked_digest->size &&
         std::memcmp(computed.data(), packet.unchecked_digest->bytes, computed.size()) == 0;
}

void check_digest(Packet& packet) {
  if (!packet.unchecked_digest) return;
  // Taken out of the packet first: whatever the comparison says, no check is pending afterwards
  // and a second call does nothing.
  const std::unique_ptr<FrameDigest> announced = std::move(packet.unchecked_digest);
  bool equal = false;
  const auto compare = [&announced](const crypto::Bytes& computed) {
    return computed.size() == announced->size &&
           std::memcmp(computed.data(), announced->bytes, announced->size) == 0;
  };
  if (on_pool(packet.size()))
    equal = compare(pool_digest(nullptr, 0, packet));
  else
    equal = compare(digest_of(packet));
  if (!equal) {
    VIMO_ERROR("%s", FrameDigestError().what());
    throw FrameDigestError();
  }
  VIMO_LOG(4, "digest of %s bytes checked", packet.size());
}

}  // namespace net
