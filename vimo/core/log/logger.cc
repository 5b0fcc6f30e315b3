/*
 * Decides per component how verbose the log is and assembles each message for output. The
 * constructor turns the filter text into an ordered list of patterns and levels, which
 * component_level searches once per name before answering from its cache. message itself does no
 * filtering, so the level test must come before it.
 */
#include "vimo/core/log/logger.hh"

#include <boost/algorithm/string/trim.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "vimo/core/assert.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log/pattern.hh"
#include "vimo/core/log/settings.hh"
#include "vimo/core/log/tag.hh"

namespace vimo {
namespace log {

namespace {

std::vector<std::pair<std::string, Level>> parse_filters(const std::string& filter_text) {
  std::vector<std::pair<std::string, Level>> filters;
  if (filter_text.empty()) return filters;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = filter_text.find(',', start);
    // With no comma left, the oversized count makes substr take the rest. An empty item, as after
    // the comma in "trace,", isn't skipped: parse_level throws on it.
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

}  // namespace

Logger::Logger(const std::string& filter, bool read_environment)
    : indentation_(std::make_unique<ThreadIndentation>()) {
  rebuild_indentation();
  provider_subscription_ = indentation_provider_registered().connect(
      [this](IndentationProvider*) { rebuild_indentation(); });
  // A variable that is set but empty still replaces `filter`, which leaves every component at
  // level 1.
  const std::string filter_text =
      read_environment && os::inenv(settings::filter) ? os::getenv(settings::filter, "") : filter;
  filters_ = parse_filters(filter_text);
}

Logger::~Logger() = default;

void Logger::rebuild_indentation() {
  IndentationFactory factory = [] { return std::make_unique<ThreadIndentation>(); };
  for (const auto& provider : indentation_providers()) {
    IndentationProvider* p = provider.get();
    // Each provider wraps the factory built so far: with A registered before B, B's make runs and
    // receives a factory that calls A's.
    factory = [p, previous = std::move(factory)] { return p->make(previous); };
  }
  indentation_ = factory();
}

Level Logger::component_level(const std::string& component) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto cached = levels_.find(component);
  if (cached != levels_.end()) return cached->second;
  Level level = 1;
  // There is no early exit because a later match overrides: under "trace,net.*:spew", "net.Http"
  // gets 2 and then 4.
  for (const auto& [pattern, filter_level] : filters_)
    if (matches(pattern, component)) level = filter_level;
  if (level > 0 && component.size() > component_width_)
    component_width_ = static_cast<std::uint32_t>(component.size());
  levels_.emplace(component, level);
  return level;
}

void Logger::message(Level level, Type type, const std::string& component, const std::string& text,
                     const std::string& file, int line, const std::string& function) {
  // The mutex is recursive, so code called below can enter this logger again on the same thread
  // without deadlock.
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
  // The counter reads 1 at top level, so depth 0 means no open scope.
  output(level, type, component, now, text, tag_values, counter - 1, file, line, function);
}

}  // namespace log
}  // namespace vimo
