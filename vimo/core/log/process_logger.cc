#include "vimo/core/log/process_logger.hh"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>

#include "vimo/core/environment.hh"
#include "vimo/core/log/settings.hh"
#include "vimo/core/log/text_logger.hh"

namespace vimo {
namespace log {

std::atomic<std::uint64_t> Site::generation_{1};

namespace {

// The process logger. It is never destroyed, so that statements run by
// static destructors and by threads still alive at exit stay safe.
struct ProcessLogger {
  std::mutex mutex;
  LoggerHolder logger;
  // The counters of a logger removed without a successor, kept for the next
  // one so that scopes still open stay valid.
  std::unique_ptr<Indentation> orphaned_indentation;
};

ProcessLogger& process_logger() {
  static ProcessLogger* instance = new ProcessLogger;
  return *instance;
}

// Empties the log file `fd` unless another process writes to it now, and
// marks it as written to by this one for as long as the process lives. Every
// writer appends, so a later start that names the same file (one that hands
// its request to the running client, say) writes after the running one's
// lines instead of wiping them and leaving that writer's next lines behind
// a hole.
void start_shared_log(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ftruncate(fd, 0) != 0)
    std::cerr << "vimo: cannot empty the log file: " << std::strerror(errno) << std::endl;
  ::flock(fd, LOCK_SH);
}

// The log files: each opened once, created private to the user (messages
// can hold session details), and kept open for the life of the process, so
// that a logger built again later (after a replacement ended) writes on in
// the same open file instead of starting it again under the first
// descriptor. Guarded by the process logger mutex.
std::ostream* open_log_file(const std::string& path) {
  static auto* opened = new std::map<std::string, std::unique_ptr<std::ostream>>;
  auto known = opened->find(path);
  if (known != opened->end()) return known->second.get();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::cerr << "vimo: cannot open log file " << path << ": " << std::strerror(errno)
              << "; logging to standard error" << std::endl;
    return nullptr;
  }
  ::fchmod(fd, 0600);
  start_shared_log(fd);
  // Never closed: statements run by static destructors still write to it.
  auto* buffer = new __gnu_cxx::stdio_filebuf<char>(fd, std::ios::out);
  return opened->emplace(path, std::make_unique<std::ostream>(buffer)).first->second.get();
}

LoggerHolder build_default_logger() {
  const std::string path = os::getenv(settings::file, "");
  std::ostream* stream = path.empty() ? nullptr : open_log_file(path);
  if (stream == nullptr) stream = &std::cerr;
  // Colours only where a terminal shows them: never in a file, also not in
  // standard error sent to one.
  TextLoggerOptions options;
  options.terminal = stream == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  return tolerant_text_logger(*stream, "", options);
}

}  // namespace

Logger& logger() {
  ProcessLogger& process = process_logger();
  std::lock_guard<std::mutex> lock(process.mutex);
  if (!process.logger) {
    process.logger = build_default_logger();
    if (process.orphaned_indentation)
      process.logger->adopt_indentation(std::move(process.orphaned_indentation));
  }
  return *process.logger;
}

void logger(LoggerHolder replacement) {
  ProcessLogger& process = process_logger();
  std::lock_guard<std::mutex> lock(process.mutex);
  if (process.logger) process.orphaned_indentation = process.logger->release_indentation();
  if (replacement && process.orphaned_indentation)
    replacement->adopt_indentation(std::move(process.orphaned_indentation));
  process.logger = std::move(replacement);
  Site::generation_.fetch_add(1, std::memory_order_relaxed);
}

bool enabled(Type, Level level, const std::string& component) {
  return logger().component_level(component) >= level;
}

Level Site::refresh(const char* component) {
  const std::uint64_t generation = generation_.load(std::memory_order_relaxed);
  const Level level = logger().component_level(component);
  cache_.store(generation << 8 | static_cast<std::uint64_t>(level & 0xff),
               std::memory_order_relaxed);
  return level;
}

}  // namespace log
}  // namespace vimo
