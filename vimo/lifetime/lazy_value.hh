#pragma once
// A value computed once, on first use.

#include <functional>
#include <optional>
#include <ostream>
#include <utility>

namespace vimo {

/// LazyValue holds a function and computes its value on first use; as a
/// log message argument its text is computed only when the message shows.
template <class T>
class LazyValue {
 public:
  explicit LazyValue(std::function<T()> function) : function_(std::move(function)) {}

  const T& get() const {
    if (!cache_) {
      T value = function_();
      if (!cache_) cache_.emplace(std::move(value));
    }
    return *cache_;
  }

 private:
  std::function<T()> function_;
  mutable std::optional<T> cache_;
};

template <class T>
std::ostream& operator<<(std::ostream& out, const LazyValue<T>& value) {
  return out << value.get();
}

}  // namespace vimo
