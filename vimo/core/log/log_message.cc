/*
 * Writes a message first and deepens the counter second, so a scope's own line stays at the outer
 * depth.
 */
#include "vimo/core/log/log_message.hh"

namespace vimo {
namespace log {

void LogMessage::send(Level level, Type type, bool indent_scope, const std::string& component,
                      const char* file, int line, const char* function, const std::string& text) {
  logger().message(level, type, component, text, file, line, function);
  if (indent_scope) indent();
}

void LogMessage::indent() {
  // The destructor lowers this same counter through the kept pointer.
  counter_ = &logger().indentation();
  ++*counter_;
}

}  // namespace log
}  // namespace vimo
