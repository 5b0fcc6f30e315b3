/*
 * Declares the log's functions and its extension points for tags and indentation, and the macros
 * that code logs through. A macro asks `enabled` first and only then formats the message and calls
 * `write`.
 */
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "vimo/format.hh"
namespace vimo {
namespace log {
using Level = int;
enum class Type { info = 0, warning = 1, error = 2 };
bool enabled(Type type, Level level, const std::string& component);
void write(Type type, Level level, const char* component, const std::string& message);
class Indentation {
 public:
  virtual ~Indentation() = default;
  virtual unsigned& indentation() = 0;
  virtual void indent() = 0;
  virtual void unindent() = 0;
};
using IndentationFactory = std::function<std::unique_ptr<Indentation>()>;
class IndentationProvider {
 public:
  virtual ~IndentationProvider() = default;
  virtual std::unique_ptr<Indentation> make(const IndentationFactory& factory) = 0;
};
class Tag {
 public:
  virtual ~Tag() = default;
  virtual std::string name() const = 0;
  virtual std::string content() const = 0;
};
void register_tag(std::unique_ptr<Tag> tag);
void register_indentation_provider(std::unique_ptr<IndentationProvider> provider);
Indentation& indentation();
// Keeps the decision taken at entry, so `unindent` runs exactly when `indent` did, even if the log
// level changes in between.
class ScopeIndent {
 public:
  explicit ScopeIndent(bool on) : on_(on) { if (on_) indentation().indent(); }
  ~ScopeIndent() { if (on_) indentation().unindent(); }
 private:
  bool on_;
};
}  // namespace log
}  // namespace vimo
// The logging macros below use this name, so it must be visible wherever they are used.
#define VIMO_LOG_COMPONENT(name) static const char* const vimo_log_component = name
#define VIMO_LOG_AT(type, level, ...) do { if (::vimo::log::enabled(type, level, vimo_log_component)) ::vimo::log::write(type, level, vimo_log_component, ::vimo::format_string(__VA_ARGS__)); } while (0)
#define VIMO_LOG(level, ...) VIMO_LOG_AT(::vimo::log::Type::info, level, __VA_ARGS__)
#define VIMO_WARNING(...) VIMO_LOG_AT(::vimo::log::Type::warning, 1, __VA_ARGS__)
#define VIMO_ERROR(...) VIMO_LOG_AT(::vimo::log::Type::error, 1, __VA_ARGS__)
#define VIMO_LOG_CAT2(a, b) a##b
#define VIMO_LOG_CAT(a, b) VIMO_LOG_CAT2(a, b)
// Expands to several statements, so it needs a braced block and cannot be the lone body of an
// `if`. The message is written before the indent, which lasts until the block ends.
#define VIMO_LOG_SCOPE(level, ...) \
  bool VIMO_LOG_CAT(vimo_scope_on_, __LINE__) = ::vimo::log::enabled(::vimo::log::Type::info, level, vimo_log_component); \
  if (VIMO_LOG_CAT(vimo_scope_on_, __LINE__)) ::vimo::log::write(::vimo::log::Type::info, level, vimo_log_component, ::vimo::format_string(__VA_ARGS__)); \
  ::vimo::log::ScopeIndent VIMO_LOG_CAT(vimo_scope_, __LINE__)(VIMO_LOG_CAT(vimo_scope_on_, __LINE__))
