#pragma once
// Log statements.
//
// Each source file names its component once, after its includes:
//
//     VIMO_LOG_COMPONENT("sched.Scheduler");
//
// (a class template in a header declares a member
// `static constexpr const char* vimo_log_component = "...";` instead).
// Then:
//
//     VIMO_LOG(2, "resuming %s", thread);      // level 1 shows by default
//     VIMO_WARNING("retrying %s", url);
//     VIMO_ERROR("cannot open %s: %s", path, error);
//     VIMO_LOG_SCOPE(2, "sending %s", file);   // nests what follows in the block
//
// The format and its arguments are evaluated only when the statement shows.
// The arguments' control characters are escaped (log/message_text.hh): text
// from outside never splits or reorders a line; the format's own text stays.

#include "vimo/core/format.hh"
#include "vimo/core/log/level.hh"
#include "vimo/core/log/log_message.hh"
#include "vimo/core/log/logger.hh"
#include "vimo/core/log/message_text.hh"

#define VIMO_LOG_COMPONENT(name)                                    \
  namespace {                                                       \
  [[maybe_unused]] constexpr const char* vimo_log_component = name; \
  }                                                                 \
  static_assert(true, "")

#define VIMO_LOG_CONCAT_INNER_(a, b) a##b
#define VIMO_LOG_CONCAT_(a, b) VIMO_LOG_CONCAT_INNER_(a, b)

#define VIMO_LOG_STATEMENT_(level, type, ...)                                             \
  do {                                                                                    \
    static ::vimo::log::Site vimo_log_site_;                                              \
    if (vimo_log_site_.enabled(vimo_log_component, (level))) {                            \
      ::vimo::log::LogMessage vimo_log_message_(                                          \
          vimo_log_site_, (level), (type), false, vimo_log_component, __FILE__, __LINE__, \
          __func__, [&] { return ::vimo::log::message_text(__VA_ARGS__); });              \
    }                                                                                     \
  } while (false)

/// An informational message at `level` (1 to 4).
#define VIMO_LOG(level, ...) VIMO_LOG_STATEMENT_(level, ::vimo::log::info, __VA_ARGS__)
/// A warning, always at level 1.
#define VIMO_WARNING(...) VIMO_LOG_STATEMENT_(1, ::vimo::log::warning, __VA_ARGS__)
/// An error, always at level 1.
#define VIMO_ERROR(...) VIMO_LOG_STATEMENT_(1, ::vimo::log::error, __VA_ARGS__)

/// A traced scope: the message shows at the current depth and the messages
/// that follow until the end of the enclosing block are nested one deeper.
#define VIMO_LOG_SCOPE(level, ...)                                                        \
  static ::vimo::log::Site VIMO_LOG_CONCAT_(vimo_log_scope_site_, __LINE__);              \
  ::vimo::log::LogMessage VIMO_LOG_CONCAT_(vimo_log_scope_, __LINE__)(                    \
      VIMO_LOG_CONCAT_(vimo_log_scope_site_, __LINE__), (level), ::vimo::log::info, true, \
      vimo_log_component, __FILE__, __LINE__, __func__,                                   \
      [&] { return ::vimo::log::message_text(__VA_ARGS__); })
