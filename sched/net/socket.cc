/*
 * Joins the standard stream calls to the owner socket's byte operations. Small transfers go
 * through the buffer's areas, large ones straight to the owner, and both end in `read_some` and
 * `write_some`, where `stopped` cuts them off from the socket.
 */
#include "sched/net/socket.hh"

#include <algorithm>
#include <limits>

#include "sched/net/limits.hh"

namespace net {

SocketStreamBuffer::SocketStreamBuffer(Socket* owner)
    : vimo::DynamicStreamBuffer(sched::limits::socket_stream_area), owner_(owner) {}

SocketStreamBuffer::Size SocketStreamBuffer::read_some(void* data, Size capacity) {
  // Zero means end of input to the stream, so a stopped buffer never calls its owner.
  if (stopped) return 0;
  return static_cast<Size>(
      owner_->read_some(vimo::WeakBuffer(static_cast<vimo::Byte*>(data), capacity), read_timeout));
}

void SocketStreamBuffer::write_some(const void* data, Size size) {
  if (stopped) return;
  owner_->write(vimo::ReadOnlyWeakBuffer(static_cast<const vimo::Byte*>(data), size));
}

std::streamsize SocketStreamBuffer::xsputn(const char* data, std::streamsize size) {
  if (size < static_cast<std::streamsize>(sched::limits::socket_stream_area))
    return vimo::DynamicStreamBuffer::xsputn(data, size);
  // What is pending goes first, then the caller's bytes as they are.
  sync();
  for (std::streamsize done = 0; done < size;) {
    // One call takes at most what `Size` can hold; a longer request goes out in several slices
    // instead of being cut by the cast.
    const auto slice =
        static_cast<Size>(std::min<std::streamsize>(size - done, std::numeric_limits<Size>::max()));
    write_some(data + done, slice);
    done += slice;
  }
  return size;
}

std::streamsize SocketStreamBuffer::xsgetn(char* data, std::streamsize size) {
  // The bytes already buffered first.
  const std::streamsize buffered = std::min<std::streamsize>(size, egptr() - gptr());
  if (buffered > 0) {
    std::copy(gptr(), gptr() + buffered, data);
    gbump(static_cast<int>(buffered));
  }
  std::streamsize got = buffered;
  // The choice rests on what is still missing: with 1000 bytes buffered, a request for 66000
  // leaves 65000, below the area of 65536, and takes the buffered path.
  if (size - got < static_cast<std::streamsize>(sched::limits::socket_stream_area))
    return got + vimo::DynamicStreamBuffer::xsgetn(data + got, size - got);
  while (got < size) {
    const auto want =
        static_cast<Size>(std::min<std::streamsize>(size - got, std::numeric_limits<Size>::max()));
    const Size n = read_some(data + got, want);
    // End of input: the caller gets a count below `size`.
    if (n == 0) break;
    got += n;
  }
  return got;
}

// The buffer only keeps the pointer; it calls the owner once the owner is
// built.
Socket::Socket()
    : vimo::IOStream(new SocketStreamBuffer(this)),
      buffer_(static_cast<SocketStreamBuffer*>(rdbuf())) {}

// The concrete socket is already destroyed here while the buffer lives on in the base, so a late
// flush must not reach the virtual `write`.
Socket::~Socket() { buffer_->stopped = true; }

vimo::Buffer Socket::read(vimo::Buffer::Size size, const sched::OptionalDuration& timeout) {
  vimo::Buffer result(size);
  if (size > 0) read(vimo::WeakBuffer(result), timeout);
  return result;
}

vimo::Buffer Socket::read_some(vimo::Buffer::Size size, const sched::OptionalDuration& timeout) {
  vimo::Buffer result(size);
  if (size == 0) return result;
  std::size_t n = read_some(vimo::WeakBuffer(result), timeout);
  // Shrinks the buffer to the bytes that came.
  result.size(static_cast<vimo::Buffer::Size>(n));
  return result;
}

bool Socket::write_from_pool(const vimo::ReadOnlyWeakBuffer&, const vimo::ReadOnlyWeakBuffer&,
                             std::shared_ptr<const void>) {
  return false;
}

void Socket::stop_stream() { buffer_->stopped = true; }

void Socket::stream_read_timeout(const sched::OptionalDuration& timeout) {
  buffer_->read_timeout = timeout;
}

const sched::OptionalDuration& Socket::stream_read_timeout() const { return buffer_->read_timeout; }

}  // namespace net
