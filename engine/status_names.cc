#include "engine/status_names.hh"

namespace engine {

const char* status_name(std::int32_t status) {
  static const char* const names[] = {
      "registering", "new",       "waiting",  "waiting for the store",
      "accepted",    "uploading", "stored",   "finished",
      "failed",      "canceled",  "rejected", "deleting",
      "paused",      "deleted",
  };
  if (status < 0 || status >= static_cast<std::int32_t>(sizeof names / sizeof names[0]))
    return nullptr;
  return names[status];
}

void print_status(std::ostream& out, std::int32_t status) {
  if (const char* name = status_name(status)) out << name;
}

}  // namespace engine
