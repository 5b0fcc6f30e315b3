#pragma once
// Named limits of the facade.
#include <cstddef>

namespace engine {
namespace api {
namespace limits {

/// Most notification-queue events that wait for `poll`; later ones are
/// dropped.
constexpr std::size_t interface_events_max = 10000;

}  // namespace limits
}  // namespace api
}  // namespace engine
