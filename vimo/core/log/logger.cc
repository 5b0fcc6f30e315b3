#include "vimo/core/log/logger.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <map>

#include <boost/algorithm/string/trim.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "vimo/core/assert.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log/pattern.hh"
#include "vimo/core/log/settings.hh"
#include "vimo/core/log/tag.hh"
#include "vimo/core/log/text_logger.hh"

namespace vimo {
namespace log {

std::atomic<std::uint64_t> Site::generation_{1};

namespace {

std::vector<std::pair<std::string, Level>> parse_filters(const std::string& filter_text) {
  std::vector<std::pair<std::string, Level>> filters;
  if (filter_text.empty()) return filters;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = filter_text.find(',', start);
    const std::string item = filter_text.substr(start, comma - start);
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) {
      filters.emplace_back("*", parse_level(boost::algorithm::trim_copy(item)));
    } else {
      filters.emplace_back(boost::algorithm::trim_copy(item.substr(0, colon)),
                           parse_level(boost::algorithm::trim_copy(item.substr(colon + 1))));
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return filters;
}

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

// The log files: each opened once, truncated then, created private to the
// user (messages can hold session details), and kept open for the life of
// the process, so that a logger built again later (after a replacement
// ended) appends to the same open file instead of truncating it under the
// first descriptor. Guarded by the process logger mutex.
std::ostream* open_log_file(const std::string& path) {
  static auto* opened = new std::map<std::string, std::unique_ptr<std::ostream>>;
  auto known = opened->find(path);
  if (known != opened->end()) return known->second.get();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::cerr << "vimo: cannot open log file " << path << ": " << std::strerror(errno)
              << "; logging to standard error" << std::endl;
    return nullptr;
  }
  ::fchmod(fd, 0600);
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

Logger::Logger(const std::string& filter, bool read_environment)
    : indentation_(std::make_unique<ThreadIndentation>()) {
  rebuild_indentation();
  provider_subscription_ = indentation_provider_registered().connect(
      [this](IndentationProvider*) { rebuild_indentation(); });
  const std::string filter_text =
      read_environment && os::inenv(settings::filter) ? os::getenv(settings::filter, "") : filter;
  filters_ = parse_filters(filter_text);
}

Logger::~Logger() = default;

void Logger::rebuild_indentation() {
  IndentationFactory factory = [] { return std::make_unique<ThreadIndentation>(); };
  for (const auto& provider : indentation_providers()) {
    IndentationProvider* p = provider.get();
    factory = [p, previous = std::move(factory)] { return p->make(previous); };
  }
  indentation_ = factory();
}

Level Logger::component_level(const std::string& component) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto cached = levels_.find(component);
  if (cached != levels_.end()) return cached->second;
  Level level = 1;
  for (const auto& [pattern, filter_level] : filters_)
    if (matches(pattern, component)) level = filter_level;
  if (level > 0 && component.size() > component_width_)
    component_width_ = static_cast<std::uint32_t>(component.size());
  levels_.emplace(component, level);
  return level;
}

void Logger::message(Level level, Type type, const std::string& component, const std::string& text,
                     const std::string& file, int line, const std::string& function) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const int counter = indentation();
  VIMO_ASSERT(counter >= 1);
  Tags tag_values;
  for (const auto& tag : log::tags()) {
    std::string content = tag->content();
    if (!content.empty()) tag_values.emplace_back(tag->name(), std::move(content));
  }
  const auto now = universal_time_ ? boost::posix_time::second_clock::universal_time()
                                   : boost::posix_time::second_clock::local_time();
  output(level, type, component, now, text, tag_values, counter - 1, file, line, function);
}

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
