#pragma once
// The engine's transaction and link statuses that the interface tells
// apart (the `state` of the engine's records, 0 to 13; the engine names
// them through engine::api::transaction_state_name).
#include <cstdint>

namespace vorn {
namespace status {

/// Made here, not registered by the service yet.
constexpr std::int32_t registering = 0;
constexpr std::int32_t waiting_acceptance = 2;
constexpr std::int32_t accepted = 4;
/// Moving files; for a link, uploading.
constexpr std::int32_t transferring = 5;
/// In the service's stored copy.
constexpr std::int32_t stored = 6;
constexpr std::int32_t finished = 7;
constexpr std::int32_t failed = 8;
constexpr std::int32_t canceled = 9;
constexpr std::int32_t rejected = 10;
constexpr std::int32_t deleted = 11;
constexpr std::int32_t paused = 12;
/// A link refused for the account's storage quota.
constexpr std::int32_t quota_exceeded = 13;

}  // namespace status
}  // namespace vorn
