#pragma once
// A channel between producer and consumer coroutines.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "sched/limits.hh"
#include "sched/sync/barrier.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/core/printable.hh"

namespace sched {

/// PriorityQueue is a binary heap whose items can be moved out; with
/// `std::greater` the smallest item comes first.
template <class T, class Compare = std::less<T>>
class PriorityQueue {
 public:
  void push(T item) {
    items_.push_back(std::move(item));
    std::push_heap(items_.begin(), items_.end(), compare_);
  }
  T& top() { return items_.front(); }
  T take() {
    std::pop_heap(items_.begin(), items_.end(), compare_);
    T item = std::move(items_.back());
    items_.pop_back();
    return item;
  }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<T> items_;
  Compare compare_;
};

namespace detail {

// How a channel reaches the next item of its container.
template <class T, class Sequence>
T& channel_front(std::deque<T, Sequence>& items) {
  return items.front();
}
template <class T, class Sequence>
void channel_push(std::deque<T, Sequence>& items, T&& item) {
  items.push_back(std::move(item));
}
template <class T, class Sequence>
T channel_take(std::deque<T, Sequence>& items) {
  T item = std::move(items.front());
  items.pop_front();
  return item;
}

template <class T, class Compare>
T& channel_front(PriorityQueue<T, Compare>& items) {
  return items.top();
}
template <class T, class Compare>
void channel_push(PriorityQueue<T, Compare>& items, T&& item) {
  items.push(std::move(item));
}
template <class T, class Compare>
T channel_take(PriorityQueue<T, Compare>& items) {
  return items.take();
}

}  // namespace detail

/// Channel hands items from producer coroutines to consumer coroutines: a
/// consumer suspends while nothing is readable, a producer while the
/// channel is full. `Container` is a `std::deque<T>` (first in, first out)
/// or a `sched::PriorityQueue<T, Compare>` (smallest first with
/// `std::greater`). All members run in coroutines of one scheduler.
///
///     sched::Channel<std::unique_ptr<Job>> jobs;
///     jobs.put(std::make_unique<Job>());     // producer
///     auto job = jobs.get();                  // consumer, suspends while empty
template <class T, class Container = std::deque<T>>
class Channel : public vimo::Printable {
 public:
  static constexpr const char* vimo_log_component = "sched.Channel";

  Channel() : readable_(std::string()), writable_(std::string()) { writable_.open(); }

  /// Adds `item`; then suspends while the channel holds `max_size` items
  /// or more (the item is already in).
  void put(T item) {
    VIMO_LOG(2, "put an item");
    detail::channel_push(items_, std::move(item));
    if (opened_) readable_.open();
    while (items_.size() >= max_size_) {
      writable_.close();
      writable_.wait();
    }
  }

  /// Adds every item of `items` in their order, without waiting between
  /// them; then suspends while the channel holds `max_size` items or more.
  /// A consumer that waits for one of them in particular (the smallest of
  /// a priority channel) finds it in, whatever else fills the channel.
  void put_all(std::vector<T> items) {
    VIMO_LOG(2, "put %s items", items.size());
    for (auto& item : items) detail::channel_push(items_, std::move(item));
    if (opened_ && !items_.empty()) readable_.open();
    while (items_.size() >= max_size_) {
      writable_.close();
      writable_.wait();
    }
  }

  /// Removes and returns the next item; suspends while none is readable.
  T get() {
    wait_readable();
    VIMO_LOG(2, "get an item");
    VIMO_ASSERT(!items_.empty());
    T item = detail::channel_take(items_);
    if (items_.empty()) readable_.close();
    if (items_.size() < max_size_) writable_.open();
    return item;
  }

  /// The next item, left in the channel; suspends while none is readable.
  T& front() {
    wait_readable();
    VIMO_ASSERT(!items_.empty());
    return detail::channel_front(items_);
  }

  /// Drops every item; releases producers waiting on a full channel.
  void clear() {
    VIMO_LOG(2, "clear");
    items_ = Container();
    if (items_.size() < max_size_) writable_.open();
    readable_.close();
  }

  /// Puts announce items again (announces those already held).
  void open() {
    VIMO_LOG(2, "open");
    if (!opened_) {
      opened_ = true;
      if (!items_.empty()) readable_.open();
    }
  }

  /// Puts stop announcing items; items already announced stay readable.
  void close() {
    VIMO_LOG(2, "close");
    opened_ = false;
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  /// Names the channel by its address, whatever it holds.
  void print(std::ostream& out) const override {
    vimo::format_to_stream(out, "channel(%s)", static_cast<const void*>(this));
  }
  std::uint32_t max_size() const { return max_size_; }
  void max_size(std::uint32_t size) { max_size_ = size; }

 private:
  void wait_readable() {
    while (!readable_.opened()) {
      VIMO_LOG(2, "reader waits");
      readable_.wait();
    }
  }

  Barrier readable_;
  Barrier writable_;
  Container items_;
  bool opened_ = true;
  std::uint32_t max_size_ = limits::channel_max_size;
};

}  // namespace sched
