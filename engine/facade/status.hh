#pragma once
// The facade's status codes and the one table that maps errors to them.
#include <cstdint>
#include <exception>

namespace engine {
namespace api {

/// The statuses an entry returns: 1 for success, a negative code otherwise.
namespace status {
constexpr std::int32_t ok = 1;
constexpr std::int32_t network = -2;
constexpr std::int32_t failed = -3;
constexpr std::int32_t absent = -4;
constexpr std::int32_t server_failed = -10;
constexpr std::int32_t picture_pending = -12;
/// Refusals before anything was made (last_refusal gives the reason).
constexpr std::int32_t file_missing = -20;
constexpr std::int32_t file_unreadable = -21;
constexpr std::int32_t folder_unwritable = -22;
constexpr std::int32_t user_not_found = -103;
constexpr std::int32_t not_logged_in = -101;
constexpr std::int32_t already_logged_in = -102;
constexpr std::int32_t credential_refused = -105;
constexpr std::int32_t malformed = -210;
constexpr std::int32_t password_refused = -213;
constexpr std::int32_t name_refused = -220;
constexpr std::int32_t disabled = -888;
constexpr std::int32_t login_taken = -10003;
constexpr std::int32_t profile_refused = -10005;
constexpr std::int32_t access_denied = -10101;
}  // namespace status

/// The status of `error` by the facade's table: the first row whose class
/// is the error's class or one of its bases decides. A carried code that is
/// not negative (the engine's "plain" errors carry 0) becomes `failed`, so
/// a failure is never reported as 0 or as success. Never throws.
std::int32_t status_of(const std::exception_ptr& error) noexcept;

/// Whether `status` means success.
constexpr bool succeeded(std::int32_t code) { return code == status::ok; }

}  // namespace api
}  // namespace engine
