#pragma once
// The base of the loggers and their component filters.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/signals2/connection.hpp>

#include "vimo/core/log/indentation.hh"
#include "vimo/core/log/level.hh"

namespace vimo {
namespace log {

using Tags = std::vector<std::pair<std::string, std::string>>;

/// Logger is the base of all loggers: it decides per component up to which
/// level messages show, keeps the indentation of traced scopes and gathers
/// the tags and time stamp of each message for `output`.
class Logger {
 public:
  /// `filter` is a comma-separated list of items, each a level name alone
  /// (for every component) or "pattern:level"; the last matching item wins,
  /// the default level is 1. The filter variable, when set, replaces
  /// `filter` unless `read_environment` is false. Throws vimo::Error for
  /// a malformed item.
  explicit Logger(const std::string& filter, bool read_environment = true);
  virtual ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  /// The level of `component`, matched once and then cached.
  Level component_level(const std::string& component);

  /// Records one message. Thread-safe: the lines of one message are written
  /// together.
  void message(Level level, Type type, const std::string& component, const std::string& text,
               const std::string& file, int line, const std::string& function);

  int& indentation() { return indentation_->indentation(); }
  void indent() { indentation_->indent(); }
  void unindent() { indentation_->unindent(); }

  /// Length of the longest component name with a level above 0 seen so far.
  std::uint32_t component_width() const { return component_width_; }

  /// Hands the indentation object over to the logger that replaces this
  /// one, so that scopes open at that moment keep counting.
  std::unique_ptr<Indentation> release_indentation() { return std::move(indentation_); }
  void adopt_indentation(std::unique_ptr<Indentation> indentation) {
    indentation_ = std::move(indentation);
  }

 protected:
  virtual void output(Level level, Type type, const std::string& component,
                      const boost::posix_time::ptime& time, const std::string& text,
                      const Tags& tags, int depth, const std::string& file, int line,
                      const std::string& function) = 0;

  bool universal_time_ = false;

 private:
  void rebuild_indentation();

  std::recursive_mutex mutex_;  // guards the cache, the width and output
  std::unique_ptr<Indentation> indentation_;
  std::vector<std::pair<std::string, Level>> filters_;
  std::unordered_map<std::string, Level> levels_;
  std::uint32_t component_width_ = 0;
  boost::signals2::scoped_connection provider_subscription_;
};

using LoggerHolder = std::unique_ptr<Logger, std::function<void(Logger*)>>;

}  // namespace log
}  // namespace vimo
