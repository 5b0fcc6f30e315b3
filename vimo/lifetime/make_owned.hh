#pragma once
// Building an object under sole ownership.

#include <memory>
#include <utility>

namespace vimo {

/// Builds a T from `args` (forwarded unchanged) and returns it under sole
/// ownership. When the allocation or the constructor throws, nothing is
/// left behind and the exception propagates.
template <class T, class... Args>
std::unique_ptr<T> make_owned(Args&&... args) {
  return std::unique_ptr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace vimo
