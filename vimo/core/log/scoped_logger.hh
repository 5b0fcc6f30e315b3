#pragma once
// Installing a logger for the length of a scope.

#include <memory>

#include "vimo/core/log/process_logger.hh"

namespace vimo {
namespace log {

/// ScopedLogger makes a logger the process logger while it lives; when it
/// ends, the process logger is built afresh from the environment on its next
/// use. Scopes open meanwhile keep their nesting across both changes.
///
///     std::ostringstream text;
///     vimo::log::ScopedLogger captured(std::make_unique<vimo::log::TextLogger>(
///         text, "spew", vimo::log::TextLoggerOptions::ignoring_environment()));
class ScopedLogger {
 public:
  explicit ScopedLogger(std::unique_ptr<Logger> installed) : logger_(installed.get()) {
    log::logger(LoggerHolder(installed.release(), [](Logger* logger) { delete logger; }));
  }
  ~ScopedLogger() { log::logger(LoggerHolder()); }
  ScopedLogger(const ScopedLogger&) = delete;
  ScopedLogger& operator=(const ScopedLogger&) = delete;

  Logger& logger() const { return *logger_; }

 private:
  Logger* logger_;
};

}  // namespace log
}  // namespace vimo
