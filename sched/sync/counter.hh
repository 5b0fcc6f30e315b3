#pragma once
// A waitable count of live guards.

#include <cstdint>

#include <boost/signals2/signal.hpp>

#include "sched/core/waitable.hh"

namespace sched {

/// Counter is a waitable that counts live guards: waiting on it returns
/// once no guard is alive. `changed` reports every new count.
class Counter : public Waitable {
 public:
  /// Guard holds the counter up for its life; copies hold it too.
  class Guard {
   public:
    explicit Guard(Counter& counter);
    Guard(const Guard& other);
    Guard& operator=(const Guard&) = delete;
    ~Guard();

   private:
    Counter* counter_;
  };

  explicit Counter(const std::string& name = std::string());

  std::int32_t count() const { return count_; }
  bool zero() const { return count_ == 0; }

  bool _wait(Thread& thread) override;

  boost::signals2::signal<void(std::int32_t)> changed;

 private:
  void acquire();
  void release();

  std::int32_t count_ = 0;
};

}  // namespace sched
