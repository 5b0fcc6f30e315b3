#pragma once
// What the facade remembers of failed entries, for last_refusal.
#include <cstdint>
#include <string>

namespace engine {
namespace api {
namespace detail {

/// An entry begins on the calling thread: its earlier refusal is dropped.
/// Any thread; never throws.
void entry_started() noexcept;
/// The entry that began on the calling thread failed with `status`, the
/// reason of the exception being handled. Any thread; never throws.
void entry_refused(const std::string& action, std::int32_t status) noexcept;
/// Records why create_engine returned null (empty: it succeeded).
void creation_refused(const std::string& reason) noexcept;
/// Drops every remembered refusal (the engine goes). Any thread.
void forget_refusals() noexcept;

}  // namespace detail
}  // namespace api
}  // namespace engine
