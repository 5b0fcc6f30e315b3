#pragma once
// The client's process-wide settings, read once from the environment.

#include <cstdint>

#include "sched/duration.hh"

namespace objectstore {

/// Environment variables of the settings (seconds, seconds, attempts).
extern const char* const total_timeout_variable;
extern const char* const stall_timeout_variable;
extern const char* const retry_limit_variable;

/// Limit of a whole transfer in total-timeout mode (default 500 s).
sched::Duration total_timeout();
/// Stall limit in stall-timeout mode (default 300 s).
sched::Duration stall_timeout();
/// Counted attempts after which a retried failure is given up; 0 means no
/// limit (the default).
std::int32_t retry_limit();

/// Each reads its variable on first use; an unset or empty variable keeps
/// the default. A value that is not a decimal 32-bit integer raises
/// SettingsError once and leaves the default in force.

}  // namespace objectstore
