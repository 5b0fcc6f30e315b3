// The logger of the reduced support library: every component stays at level
// 0, so no statement of the sources it shares with the support library ever
// formats or writes a line. The extension lives inside the file manager's
// process, whose standard streams and log are not ours.

#include "vimo/core/log/log_message.hh"
#include "vimo/core/log/process_logger.hh"

namespace vimo {
namespace log {

std::atomic<std::uint64_t> Site::generation_{0};

Level Site::refresh(const char*) {
  cache_.store(generation_.load(std::memory_order_relaxed) << 8, std::memory_order_relaxed);
  return 0;
}

void LogMessage::send(Level, Type, bool, const std::string&, const char*, int, const char*,
                      const std::string&) {}

}  // namespace log
}  // namespace vimo
