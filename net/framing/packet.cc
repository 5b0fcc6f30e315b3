/*
 * Keeps a packet's bytes in one contiguous block and hands them to the stream machinery as areas:
 * writing grows the block and commits into `size_`, reading moves `read_position_` towards
 * `size_`. The packet holds block and size, its buffer holds direction, capacity and read
 * position, so code that gives the block away must reset the buffer too. Written bytes count in
 * `size_` only once committed, hence the flush before each move.
 */
#include "net/framing/packet.hh"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "net/framing/block_cache.hh"
#include "net/limits.hh"
#include "vimo/bytes/hex.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("net.Packet");

namespace net {
namespace {

// Areas are described by 32-bit sizes: larger blocks are handed out in
// slices.
constexpr std::size_t area_max = std::numeric_limits<vimo::WeakBuffer::Size>::max();

// The size is clamped before the cast, which would otherwise wrap: 2^32 + 5 bytes would become an
// area of 5.
vimo::WeakBuffer area(vimo::Byte* at, std::size_t size) {
  return {at, static_cast<vimo::WeakBuffer::Size>(std::min(size, area_max))};
}

}  // namespace

/*-------------------.
| PacketStreamBuffer |
`-------------------*/

PacketStreamBuffer::PacketStreamBuffer(Packet& packet, std::size_t read_position)
    : packet_(&packet), read_position_(read_position) {}

PacketStreamBuffer::~PacketStreamBuffer() = default;

std::size_t PacketStreamBuffer::read_offset() const {
  // `read_position_` already stands at the end of the area handed out. After 4 bytes read of a
  // 100-byte packet it is 100, while `gptr()` gives the true offset, 4.
  if (mode_ == Mode::reading && gptr())
    return static_cast<std::size_t>(reinterpret_cast<vimo::Byte*>(gptr()) - packet_->data_);
  return read_position_;
}

vimo::WeakBuffer PacketStreamBuffer::input_area() {
  VIMO_ASSERT_MSG(mode_ != Mode::writing, "%s: a packet being written is read", packet_);
  mode_ = Mode::reading;
  if (read_position_ >= packet_->size_) {
    VIMO_LOG(3, "%s: end of packet at %s bytes", packet_, packet_->size_);
    return {};
  }
  vimo::WeakBuffer result = area(packet_->data_ + read_position_, packet_->size_ - read_position_);
  VIMO_LOG(3, "%s: %s bytes from offset %s", packet_, result.size(), read_position_);
  read_position_ += result.size();
  return result;
}

vimo::WeakBuffer PacketStreamBuffer::output_area() {
  // `reserve` leaves the mode idle, so a packet with reserved room still starts here and writes
  // into that room.
  if (mode_ == Mode::idle) {
    VIMO_ASSERT_MSG(packet_->size_ == 0, "%s: writing into a packet that holds data", packet_);
    mode_ = Mode::writing;
  }
  VIMO_ASSERT_MSG(mode_ == Mode::writing, "%s: a packet being read is written", packet_);
  // Each area starts right after the bytes committed so far, so a flush in
  // the middle of writing leaves no hole; the block doubles, so filling a
  // packet of n bytes costs O(n) copies.
  if (capacity_ == packet_->size_) {
    if (capacity_ > std::numeric_limits<std::size_t>::max() / 2) throw std::bad_alloc();
    const std::size_t grown = capacity_ ? capacity_ * 2 : limits::packet_first_area;
    void* block = std::realloc(packet_->data_, grown);
    // A failed realloc leaves the old block and the packet as they were.
    if (!block) throw std::bad_alloc();
    packet_->data_ = static_cast<vimo::Byte*>(block);
    capacity_ = grown;
    VIMO_LOG(4, "%s: block grown to %s bytes", packet_, capacity_);
  }
  return area(packet_->data_ + packet_->size_, capacity_ - packet_->size_);
}

void PacketStreamBuffer::reserve(std::size_t size) {
  VIMO_ASSERT_MSG(mode_ != Mode::reading, "%s: room reserved in a packet being read", packet_);
  if (size <= capacity_) return;
  // The put area points into the block that may move: commit it first.
  sync();
  void* block = std::realloc(packet_->data_, size);
  if (!block) throw std::bad_alloc();
  packet_->data_ = static_cast<vimo::Byte*>(block);
  // Set only after realloc succeeded, so a failure leaves capacity and block in agreement. Later
  // growth doubles from this size.
  capacity_ = size;
  VIMO_LOG(4, "%s: room for %s bytes", packet_, capacity_);
}

void PacketStreamBuffer::commit(Size size) { packet_->size_ += size; }

void PacketStreamBuffer::read_from(std::size_t position) { read_position_ = position; }

// Clearing the put area keeps a later sync from committing bytes of a block now owned elsewhere.
// With capacity 0 the next write allocates afresh.
void PacketStreamBuffer::reset() {
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  mode_ = Mode::idle;
  capacity_ = 0;
  read_position_ = 0;
}

/*-------.
| Packet |
`-------*/

bool FrameHead::is(const vimo::Byte* head, std::size_t head_size) const {
  // Sizes are compared first, so memcmp stays within both heads, and an empty head may come with a
  // null pointer.
  return head_size == size && (size == 0 || std::memcmp(head, bytes, size) == 0);
}

// The base is built before `data_` and `size_`, so the buffer's constructor may only store the
// packet's address.
Packet::Packet() : vimo::IOStream(new PacketStreamBuffer(*this)) {}

Packet::Packet(Size size) : vimo::IOStream(new PacketStreamBuffer(*this)) {
  if (size == 0) return;
  data_ = static_cast<vimo::Byte*>(take_block(size));
  if (!data_) throw std::bad_alloc();
  size_ = size;
}

namespace {
// Commits what the source has pending and says where its reader stands.
std::size_t take_position(Packet& source) {
  source.flush();
  return static_cast<PacketStreamBuffer*>(source.rdbuf())->read_offset();
}
}  // namespace

// The order of initialisation matters: `take_position` flushes the source while the base is built,
// before `size_` is copied. Copied earlier, it would miss the pending bytes.
Packet::Packet(Packet&& source)
    : vimo::IOStream(new PacketStreamBuffer(*this, take_position(source))),
      unchecked_digest(std::move(source.unchecked_digest)),
      digest_ahead(std::move(source.digest_ahead)),
      data_(source.data_),
      size_(source.size_) {
  source.data_ = nullptr;
  source.size_ = 0;
  // The source's buffer pointed into the block it gave away.
  source.buffer().reset();
  source.clear();
}

void Packet::take(Packet&& source) {
  VIMO_ASSERT_MSG(size_ == 0 && buffer().mode() == PacketStreamBuffer::Mode::idle,
                  "%s: a packet that holds data takes another's", *this);
  const std::size_t position = take_position(source);
  // An empty packet may still own a block, from `reserve` for example.
  give_block(data_);
  data_ = source.data_;
  size_ = source.size_;
  unchecked_digest = std::move(source.unchecked_digest);
  digest_ahead = std::move(source.digest_ahead);
  source.data_ = nullptr;
  source.size_ = 0;
  source.buffer().reset();
  source.clear();
  buffer().reset();
  // Must follow the reset, which sets the read position to 0.
  buffer().read_from(position);
  clear();
}

void Packet::reserve(Size size) { buffer().reserve(size); }

Packet::~Packet() {
  // Commits pending output while the packet's members still exist; the stream base is destroyed
  // after them.
  rdbuf()->pubsync();
  give_block(data_);
}

void Packet::print(std::ostream& out) const {
  constexpr Size shown = 64;
  out << "Packet(" << size_ << " bytes";
  if (size_) {
    out << ": "
        << vimo::hex::encode(vimo::ReadOnlyWeakBuffer(
               data_, static_cast<vimo::ReadOnlyWeakBuffer::Size>(std::min(size_, shown))));
    if (size_ > shown) out << "...";
  }
  out << ")";
}

}  // namespace net
