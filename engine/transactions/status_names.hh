#pragma once
// The names of the transaction states (the status a transaction shows the
// interface, 0 to 13).
#include <cstdint>
#include <ostream>

namespace engine {

/// The name of transaction state `status` (0 to 13); null for another value.
const char* status_name(std::int32_t status);
/// Writes the name of `status`; nothing for a value outside 0 to 13.
void print_status(std::ostream& out, std::int32_t status);

}  // namespace engine
