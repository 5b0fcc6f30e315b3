#pragma once
// The optional log file of the engine's process.
#include <memory>
#include <ostream>

namespace engine {

/// LogFile sends the process log to the file its environment variable
/// names, while it lives; without the variable it changes nothing. The
/// file is created readable by the user only, and emptied by the first
/// LogFile of the process only: the engines that follow in one process
/// write on after it.
class LogFile {
 public:
  LogFile();
  /// Hands the process log back to the standard error stream when a file
  /// was in use.
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  bool active() const { return stream_ != nullptr; }

 private:
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace engine
