#include "engine/reports/log_file.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <string>

#include "engine/log_printers.hh"
#include "engine/texts.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/log.hh"
#include "vimo/core/log/process_logger.hh"
#include "vimo/core/log/text_logger.hh"
#include "vimo/os/platform.hh"

VIMO_LOG_COMPONENT("engine.LogFile");

namespace engine {

namespace {

// `terminal`: the stream shows colours (never a log file).
void install(std::ostream& stream, bool terminal) {
  vimo::log::TextLoggerOptions options;
  options.show_type = true;
  options.show_thread_tag = true;
  options.show_time = true;
  options.terminal = terminal;
  // A malformed setting variable is reported and read no further: a typo in
  // VIMO_LOG_LEVEL must not keep the engine from starting.
  vimo::log::logger(vimo::log::tolerant_text_logger(stream, "log", options));
}

// Whether this process starts the log at `path` now: the first engine of a
// process empties the file, a later one (after a sign-out and in again)
// writes on after what the earlier ones wrote.
bool first_in_process(const std::string& path) {
  static std::mutex mutex;
  static std::set<std::string> started;
  std::lock_guard<std::mutex> lock(mutex);
  return started.insert(path).second;
}

}  // namespace

LogFile::LogFile() {
  VIMO_LOG(2, "%s made", log_name(*this));
  std::string path = vimo::os::getenv(texts::env_log_file, "");
  if (!path.empty()) {
    if (vimo::os::inenv(texts::env_log_per_process))
      path += "." + std::to_string(vimo::process_id());
    const bool first = first_in_process(path);
    // Messages can hold private data: the file is the user's alone.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (first ? O_TRUNC : 0), 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);
      ::close(fd);
    }
    auto stream = std::make_unique<std::ofstream>(
        path, first ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app);
    if (*stream) {
      stream_ = std::move(stream);
      install(*stream_, false);
    } else {
      VIMO_WARNING("cannot open the log file %s", path);
    }
  }
  VIMO_LOG(1, "running on %s", vimo::os::platform_description());
}

LogFile::~LogFile() {
  if (stream_ && !vimo::os::getenv(texts::env_log_file, "").empty())
    install(std::cerr, ::isatty(STDERR_FILENO) == 1);
  stream_.reset();
}

std::string log_name(const LogFile& file) { return named_object(file); }

}  // namespace engine
