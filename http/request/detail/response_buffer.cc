#include "http/request/detail/response_buffer.hh"

#include <algorithm>
#include <utility>

namespace http {
namespace detail {

ResponseBuffer::ResponseBuffer(std::size_t limit) : limit_(limit) {}

bool ResponseBuffer::fits(std::size_t size) const {
  std::size_t const held = std::size_t(incoming().size()) + reading().size();
  return size <= limit_ - std::min(held, limit_);
}

bool ResponseBuffer::append(const void* data, std::size_t size) {
  if (!fits(size)) return false;
  incoming().append(data, static_cast<vimo::Buffer::Size>(size));
  return true;
}

vimo::WeakBuffer ResponseBuffer::next() {
  // What the reader was handed before is read: its storage takes the next
  // pieces.
  reading().size(0);
  incoming_ = 1 - incoming_;
  return reading().size() ? vimo::WeakBuffer(reading()) : vimo::WeakBuffer();
}

vimo::Buffer ResponseBuffer::take(vimo::ReadOnlyWeakBuffer unread) {
  if (unread.size() == 0) {
    reading().size(0);
    return std::move(incoming());
  }
  vimo::Buffer result{vimo::Buffer::Null()};
  result.capacity(static_cast<vimo::Buffer::Size>(unread.size() + incoming().size()));
  result.append(unread);
  result.append(incoming().data(), incoming().size());
  incoming().size(0);
  reading().size(0);
  return result;
}

void ResponseBuffer::discard() {
  incoming().size(0);
  reading().size(0);
}

}  // namespace detail
}  // namespace http
