/*
 * Counts guards and wakes the waiters when the last one goes. Each guard constructor acquires and
 * the destructor releases, which keeps the count balanced.
 */
#include "sched/sync/counter.hh"

#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.Counter");

namespace sched {

Counter::Counter(const std::string& name) : Waitable(name) {}

bool Counter::_wait(Thread& thread) {
  if (count_ == 0) return false;
  return Waitable::_wait(thread);
}

void Counter::acquire() {
  VIMO_LOG(3, "acquire %s", *this);
  ++count_;
  VIMO_LOG(3, "%s count %s", *this, count_);
  changed(count_);
}

void Counter::release() {
  // Checked before the decrement, so the count cannot drop below zero.
  VIMO_ASSERT_MSG(count_ != 0, "releasing %s at count %s", *this, count_);
  VIMO_LOG(3, "release %s", *this);
  --count_;
  // Slots hear the count before waiters wake. With two guards, the first release reports 1 and
  // wakes nobody; the second reports 0 and wakes all.
  changed(count_);
  if (count_ == 0) wake_all();
}

Counter::Guard::Guard(Counter& counter) : counter_(&counter) {
  VIMO_LOG(3, "guard %s", static_cast<const void*>(this));
  counter_->acquire();
}

Counter::Guard::Guard(const Guard& other) : counter_(other.counter_) {
  VIMO_LOG(3, "guard %s copied from %s", static_cast<const void*>(this),
           static_cast<const void*>(&other));
  counter_->acquire();
}

Counter::Guard::~Guard() {
  VIMO_LOG(3, "guard %s gone", static_cast<const void*>(this));
  counter_->release();
}

}  // namespace sched
