#pragma once
// Named limits of the facade.
#include <cstddef>

namespace engine {
namespace api {
namespace limits {

/// Most deliveries that may wait for `poll` before notification-queue events
/// for the interface are dropped.
constexpr std::size_t interface_events_max = 10000;

}  // namespace limits
}  // namespace api
}  // namespace engine
