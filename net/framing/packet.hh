#pragma once
// The unit of the peer protocol: an owned byte block read and written as a
// standard stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "net/limits.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/bytes/stream.hh"
#include "vimo/core/printable.hh"

namespace net {

class Packet;

/// PacketStreamBuffer is the stream buffer of one packet: it serves either
/// writing (from an empty packet, growing the block geometrically) or
/// reading (from a read position to the end), never both. Mixing the two
/// directions is a program error (assertion).
class PacketStreamBuffer : public vimo::StreamBuffer {
 public:
  enum class Mode { idle, reading, writing };

  explicit PacketStreamBuffer(Packet& packet, std::size_t read_position = 0);
  ~PacketStreamBuffer() override;

  Mode mode() const { return mode_; }
  /// Offset of the next byte a read gets.
  std::size_t read_offset() const;
  /// Bytes allocated for the packet's block so far.
  std::size_t capacity() const { return capacity_; }
  /// Forgets areas and direction: the packet's block has gone elsewhere.
  void reset();
  /// Where reading starts, after a reset.
  void read_from(std::size_t position);
  /// Grows the block to hold at least `size` bytes in all, so that writing
  /// that many moves no byte twice (see Packet::reserve).
  void reserve(std::size_t size);

 protected:
  vimo::WeakBuffer output_area() override;
  vimo::WeakBuffer input_area() override;
  void commit(Size size) override;

 private:
  Packet* packet_;
  Mode mode_ = Mode::idle;
  std::size_t capacity_ = 0;
  std::size_t read_position_;  // offset where the next input area starts
};
/// The name the framing code knows the packet's buffer by.
using PacketBuffer = PacketStreamBuffer;

/// FrameDigest is the digest a packet's frame announced, kept with a packet
/// whose check its reader left to whoever takes the packet (see
/// FramedStream::defer_checks and check_digest).
struct FrameDigest {
  std::uint32_t size = 0;
  vimo::Byte bytes[limits::frame_digest_max];
};

/// FrameHead is what goes before a packet's bytes inside its frame (a
/// channel's number, say): at most 16 bytes.
struct FrameHead {
  std::size_t size = 0;
  vimo::Byte bytes[16] = {};
  /// Whether it is the `head_size` bytes at `head`.
  bool is(const vimo::Byte* head, std::size_t head_size) const;
};

/// DigestAhead is the digest of the frame a packet travels in after `head`,
/// taken where the packet's bytes were made (see net::digest_ahead).
struct DigestAhead {
  FrameHead head;
  FrameDigest digest;
};

/// Packet is a move-only byte container of the peer protocol, filled and
/// read through its stream face (exceptions on bad state, like every
/// stream of ours):
///
///     net::Packet p;
///     net::write_uint32_be(p, 7);
///     p << "rest";
///     stream.write(p);              // flushes, then sends
///
/// A packet received for reading is built with its exact size and filled
/// through `data()`. Moving keeps the read position, so a reader may take
/// a header off the front and hand the rest on.
class Packet : public vimo::IOStream, public vimo::Printable {
 public:
  using Size = std::size_t;

  /// An empty packet, ready for writing.
  Packet();
  /// A packet of exactly `size` bytes (contents unspecified), to be filled
  /// through `data()` and then read. std::bad_alloc when it cannot be had.
  explicit Packet(Size size);
  /// Takes over the bytes (pending output committed first) and the read
  /// position; the source is left empty.
  Packet(Packet&& source);
  Packet& operator=(Packet&&) = delete;
  ~Packet() override;

  /// Makes room for `size` bytes in all before writing them, so the block
  /// is allocated once instead of doubling from a small first area. Only
  /// for a packet that is written (or not begun); pending output is
  /// committed first. std::bad_alloc when the room cannot be had (the
  /// packet is unchanged).
  void reserve(Size size);

  /// Takes over `source`'s bytes, read position and digests, as
  /// the move constructor does; this packet must be empty (nothing written
  /// or received), and is then read from the source's read position.
  void take(Packet&& source);

  /// Offset of the next byte a read gets (after a header taken off the
  /// front, say).
  std::size_t read_offset() { return buffer().read_offset(); }

  /// The digest the packet's frame announced, while nobody checked it yet.
  std::unique_ptr<FrameDigest> unchecked_digest;
  /// The digest of the frame the packet is to be sent in, taken with its
  /// bytes (net::digest_ahead); the bytes stay as they are until it leaves.
  std::unique_ptr<DigestAhead> digest_ahead;

  /// Bytes written so far (after a flush), or received.
  Size size() const { return size_; }
  vimo::Byte* data() { return data_; }
  const vimo::Byte* data() const { return data_; }

  /// The bytes in hexadecimal (the first 64 of a longer packet).
  void print(std::ostream& out) const override;

 private:
  friend class PacketStreamBuffer;
  PacketStreamBuffer& buffer() { return *static_cast<PacketStreamBuffer*>(rdbuf()); }

  vimo::Byte* data_ = nullptr;  // malloc'd; null while nothing was allocated
  Size size_ = 0;
};

}  // namespace net
