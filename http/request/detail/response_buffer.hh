#pragma once
// The received part of a response body, between libcurl and the reader.
// Only the HTTP client's own sources include this.
#include <cstddef>

#include "vimo/bytes/buffer.hh"

namespace http {
namespace detail {

/// ResponseBuffer is the queue of received response bytes: libcurl's write
/// callback copies each piece into the incoming buffer, and the reader is
/// handed the whole incoming buffer at once, swapped with the one it read
/// before. Bytes are copied once; once both buffers have grown to the
/// pieces that arrive between two reads, nothing is allocated any more.
/// The bytes held, read or not, never pass the limit fixed at construction.
class ResponseBuffer {
 public:
  explicit ResponseBuffer(std::size_t limit);

  std::size_t limit() const { return limit_; }
  /// Copies the bytes in; false (nothing copied) when they would pass the
  /// limit.
  [[nodiscard]] bool append(const void* data, std::size_t size);
  /// Whether `size` more bytes stay within the limit.
  bool fits(std::size_t size) const;
  /// Whether bytes wait that `next` has not handed out.
  bool pending() const { return incoming().size() != 0; }
  /// Bytes received since `next` last handed some out.
  std::size_t incoming_size() const { return incoming().size(); }
  /// The bytes received since the last call, empty when there are none.
  /// The view stays valid until the next call of `next` or `take`.
  vimo::WeakBuffer next();
  /// Caller owns the result: `unread` (bytes of the last view not read yet)
  /// followed by every byte received since; the queue is left empty.
  vimo::Buffer take(vimo::ReadOnlyWeakBuffer unread);
  /// Drops every byte held: the answer they belong to is asked for again.
  /// Only while the reader holds no view of them.
  void discard();

 private:
  vimo::Buffer& incoming() { return buffers_[incoming_]; }
  const vimo::Buffer& incoming() const { return buffers_[incoming_]; }
  /// The buffer the reader was last handed.
  vimo::Buffer& reading() { return buffers_[1 - incoming_]; }
  const vimo::Buffer& reading() const { return buffers_[1 - incoming_]; }

  std::size_t limit_;
  // Swapped by index: moving a vimo::Buffer allocates for the source.
  vimo::Buffer buffers_[2]{vimo::Buffer(vimo::Buffer::Null()), vimo::Buffer(vimo::Buffer::Null())};
  int incoming_ = 0;
};

}  // namespace detail
}  // namespace http
