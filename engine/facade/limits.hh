#pragma once
// Named limits of the facade.
#include <cstddef>

namespace engine {
namespace api {
namespace limits {

/// Most notification-queue events that wait for `poll`; later ones are
/// dropped.
constexpr std::size_t interface_events_max = 10000;
/// Most threads whose latest failed entry is remembered for last_refusal.
constexpr std::size_t refusals_max = 256;

}  // namespace limits
}  // namespace api
}  // namespace engine
