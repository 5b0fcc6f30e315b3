#pragma once
// The module's count of live objects, which decides whether it may be
// unloaded.

#include <atomic>
#include <cstdint>

#include "contextual/platform/com.hh"

namespace vorn {
namespace contextual {

/// +1 for every live handler, every live factory and every server lock; 0 at
/// load. Changed only by single atomic operations.
extern std::atomic<std::int32_t> object_count;

/// The class of the context-menu handler.
constexpr platform::CLSID handler_class_id = {
    0x6A1F3C52, 0x9D07, 0x4B8E, {0xA5, 0xC4, 0x2E, 0x91, 0xB7, 0xD4, 0xF0, 0x38}};

/// CountedObject holds one unit of object_count for as long as it lives. An
/// object that holds one as a member gives it back however its construction
/// or destruction ends.
class CountedObject {
 public:
  CountedObject() noexcept { object_count.fetch_add(1); }
  ~CountedObject() { object_count.fetch_sub(1); }
  CountedObject(const CountedObject&) = delete;
  CountedObject& operator=(const CountedObject&) = delete;
};

}  // namespace contextual
}  // namespace vorn
