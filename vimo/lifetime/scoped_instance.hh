#pragma once
// A value built for one action and destroyed right after it.

#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"

namespace vimo {

/// ScopedInstance builds a T, lends it to exactly one action and destroys it
/// when the action is over. At most one exception leaves `run`: the action's,
/// or the destructor's when both fail.
///
///     vimo::ScopedInstance<sched::Scope> workers("workers");
///     workers.run([&](sched::Scope& scope) { scope.run_background(...); });
template <class T>
class ScopedInstance {
 public:
  static constexpr const char* vimo_log_component = "vimo.ScopedInstance";

  template <class... Args>
  explicit ScopedInstance(Args&&... args) {
    VIMO_LOG(2, "building %s", static_cast<const void*>(this));
    value_ = new (&storage_) T(std::forward<Args>(args)...);
  }

  ScopedInstance(const ScopedInstance&) = delete;
  ScopedInstance& operator=(const ScopedInstance&) = delete;

  /// Calls `action` with the value, then destroys the value. May be called once.
  template <class Action>
  void run(Action&& action) {
    VIMO_ASSERT(!used_);
    used_ = true;
    bool finished = false;
    try {
      action(*value_);
      finished = true;
      VIMO_LOG_SCOPE(2, "destroying the value of %s", static_cast<const void*>(this));
      destroy();
    } catch (...) {
      VIMO_LOG(2, "%s: finished %s, failed with %s", static_cast<const void*>(this), finished,
               exception_string());
      if (finished) throw;  // the destruction failed; the value is gone
      std::exception_ptr failure = std::current_exception();
      try {
        VIMO_LOG_SCOPE(2, "destroying the value of %s", static_cast<const void*>(this));
        destroy();
      } catch (...) {
        VIMO_ERROR("action failed: %s", exception_string(failure));
        VIMO_ERROR("destruction failed as well: %s", exception_string());
        throw;
      }
      VIMO_LOG(2, "%s: rethrowing %s", static_cast<const void*>(this), exception_string(failure));
      std::rethrow_exception(failure);
    }
  }

  ~ScopedInstance() {
    if (used_) return;
    try {
      destroy();
    } catch (...) {
      std::string message = "scoped instance destructor threw";
      try {
        message = format_string("scoped instance destructor threw: %s", exception_string());
      } catch (...) {
      }
      detail::cleanup_failed(message.c_str(), __FILE__, __LINE__);
    }
  }

 private:
  // Destroys the value exactly once, even when its destructor throws.
  void destroy() {
    T* value = value_;
    value_ = nullptr;
    if (value != nullptr) value->~T();
  }

  std::aligned_storage_t<sizeof(T), alignof(T)> storage_;
  bool used_ = false;
  T* value_ = nullptr;
};

}  // namespace vimo
