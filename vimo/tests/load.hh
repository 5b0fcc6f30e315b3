#pragma once
// Test limits that allow for a loaded machine.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace vimo {
namespace testing {

/// How much longer than on an idle machine a wait may take now: the load
/// average of the last minute per core, at least 1 and at most 4. Tests
/// write their limits in idle-machine time and stretch them with this, so a
/// busy CI machine slows them without failing them.
inline double load_stretch() {
  double load = 0;
  if (::getloadavg(&load, 1) != 1) return 1.0;
  unsigned const cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp(load / cores, 1.0, 4.0);
}

/// `limit` (idle-machine time) stretched by load_stretch().
template <class Rep, class Period>
std::chrono::milliseconds stretched(std::chrono::duration<Rep, Period> limit) {
  auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit);
  return std::chrono::milliseconds(static_cast<std::int64_t>(ms.count() * load_stretch()));
}

}  // namespace testing
}  // namespace vimo
