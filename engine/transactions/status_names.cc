/*
 * Turns a transaction state number into its fixed name by table lookup.
 */
#include "engine/transactions/status_names.hh"

namespace engine {

const char* status_name(std::int32_t status) {
  // The driver and the interface's texts match these names.
  static const char* const names[] = {
      "new",
      "created",
      "waiting_acceptance",
      "waiting_upload",
      "accepted",
      "transferring",
      "stored",
      "finished",
      "failed",
      "canceled",
      "rejected",
      "deleted",
      "paused",
      "quota_exceeded",
  };
  // The limit follows the table: 13 is the last index and 14 gives null. The cast keeps the
  // comparison signed.
  if (status < 0 || status >= static_cast<std::int32_t>(sizeof names / sizeof names[0]))
    return nullptr;
  return names[status];
}

void print_status(std::ostream& out, std::int32_t status) {
  // Streaming a null char pointer is undefined, so an unknown state writes nothing.
  if (const char* name = status_name(status)) out << name;
}

}  // namespace engine
