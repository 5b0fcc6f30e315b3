#pragma once
// The desktop client's logging, set up before anything else.
#include <memory>

namespace vorn {

class LogFile;

/// LoggingSetup prepares the process for logging when it is built, first
/// thing in the application: the user's locale for texts and paths,
/// defaults for the log's layout (time stamps, no colour escapes) unless
/// the environment sets them, and the file the log goes to: the one
/// VIMO_LOG_FILE or else TOLVANE_LOG_FILE names, or else the next of four
/// numbered files in the engine's home. VIMO_LOG_FILE names the chosen file
/// afterwards, and the process log is rebuilt on it.
class LoggingSetup {
 public:
  LoggingSetup();
  LoggingSetup(const LoggingSetup&) = delete;
  LoggingSetup& operator=(const LoggingSetup&) = delete;
};

/// The process's log-file object, set by LoggingSetup; null before.
LogFile* log_file();
/// Replaces it (the previous one is deleted).
void set_log_file(std::unique_ptr<LogFile> file);

}  // namespace vorn
