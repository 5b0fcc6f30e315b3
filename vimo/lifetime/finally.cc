#include "vimo/lifetime/finally.hh"

#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vimo.Finally");

namespace vimo {

namespace {
void nothing() {}
}  // namespace

Finally::Finally() : action_(nothing) {}
Finally::Finally(const std::function<void()>& action) : action_(action) {}

Finally::~Finally() noexcept(false) {
  if (!action_) return;
  auto action = std::move(action_);
  VIMO_LOG_SCOPE(2, "running guard %s", static_cast<const void*>(this));
  action();
}

void Finally::abort() {
  VIMO_LOG(2, "disarming guard %s", static_cast<const void*>(this));
  action_ = nullptr;
}

SafeFinally::SafeFinally() : action_(nothing) {}
SafeFinally::SafeFinally(const std::function<void()>& action) : action_(action) {}

SafeFinally::~SafeFinally() {
  if (!action_) return;
  try {
    VIMO_LOG_SCOPE(2, "running guard %s", static_cast<const void*>(this));
    action_();
  } catch (...) {
    std::string message;
    try {
      message = format_string("safe finally threw: %s", exception_string());
    } catch (...) {
      message = "safe finally threw";
    }
    detail::cleanup_failed(message.c_str(), __FILE__, __LINE__);
  }
}

void SafeFinally::abort() {
  VIMO_LOG(2, "disarming guard %s", static_cast<const void*>(this));
  action_ = nullptr;
}

namespace detail {

void cleanup_failed(const char* what, const char* file, int line) noexcept {
  // The destructor that calls this may not throw: the failure is logged as a
  // failed assertion and dropped, unless VIMO_REAL_ASSERT asks for an abort.
  try {
    assertion_failed(what, file, line);
  } catch (...) {
  }
}

}  // namespace detail
}  // namespace vimo
