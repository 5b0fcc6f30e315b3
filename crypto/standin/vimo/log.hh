#pragma once
// Local stand-in until the support library lands on main: statements type-check
// their arguments and log nothing.
#include "vimo/format.hh"
#define VIMO_LOG_COMPONENT(name) static_assert(sizeof(name) > 0, "")
#define VIMO_LOG(level, ...) do { if (false) { (void)::vimo::format_string(__VA_ARGS__); } } while (0)
#define VIMO_LOG_SCOPE(level, ...) VIMO_LOG(level, __VA_ARGS__)
#define VIMO_WARNING(...) VIMO_LOG(1, __VA_ARGS__)
#define VIMO_ERROR(...) VIMO_LOG(1, __VA_ARGS__)
