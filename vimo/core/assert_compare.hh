#pragma once
// Assertions on a relation between two values that report both
// expressions and both values when they fail.

#include <cstdint>

#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"

namespace vimo {

namespace detail {
constexpr const char* null_template = "%s == %s (%s: %s, %s: %s)";
constexpr const char* not_null_template = "%s != %s (%s: %s, %s: %s)";
constexpr const char* not_less_template = "%s >= %s (%s: %s, %s: %s)";
}  // namespace detail

/// Fails unless `value` is null. Builds no text when it holds.
template <class P>
void assert_null(const P& value, const std::nullptr_t& null, const char* value_text,
                 const char* null_text, const char* file, int line) {
  if (value == nullptr) return;
  check_assert(
      false,
      format_string(detail::null_template, value_text, null_text, value_text,
                    static_cast<const void*>(value), null_text, static_cast<const void*>(null)),
      file, line);
}

/// Fails when `value` is null. Builds no text when it holds.
template <class P>
void assert_not_null(const P& value, const std::nullptr_t& null, const char* value_text,
                     const char* null_text, const char* file, int line) {
  if (value != nullptr) return;
  check_assert(
      false,
      format_string(detail::not_null_template, value_text, null_text, value_text,
                    static_cast<const void*>(value), null_text, static_cast<const void*>(null)),
      file, line);
}

/// Fails when `value`, widened to 64 bits, is below `limit`.
inline void assert_not_less(const std::uint32_t& value, const std::uint64_t& limit,
                            const char* value_text, const char* limit_text, const char* file,
                            int line) {
  if (std::uint64_t(value) >= limit) return;
  check_assert(false,
               format_string(detail::not_less_template, value_text, limit_text, value_text, value,
                             limit_text, limit),
               file, line);
}

}  // namespace vimo

#define VIMO_ASSERT_NULL(p) ::vimo::assert_null((p), nullptr, #p, "nullptr", __FILE__, __LINE__)
#define VIMO_ASSERT_NOT_NULL(p) \
  ::vimo::assert_not_null((p), nullptr, #p, "nullptr", __FILE__, __LINE__)
#define VIMO_ASSERT_NOT_LESS(a, b) ::vimo::assert_not_less((a), (b), #a, #b, __FILE__, __LINE__)
