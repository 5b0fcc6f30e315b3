#pragma once
// The State's server client: the server API client that a sign-in attempt
// can make give up at the first failed try.
#include <string>

#include "engine/error.hh"
#include "server/client/client.hh"

namespace sched {
class Thread;
}

namespace engine {

/// ServiceUnreachable is a request of a sign-in attempt that did not reach
/// the service: the attempt is tried again after a pause.
class ServiceUnreachable : public Error {
 public:
  explicit ServiceUnreachable(const std::string& detail);
};

/// SessionClient is the server API client of the State. It retries as the
/// server client does, except in the coroutine named by `fail_fast`: there
/// a failed try raises ServiceUnreachable at once, so that the sign-in can
/// tell the interface it is retrying and choose its own pause.
///
/// Engine thread only.
class SessionClient : public server::Client {
 public:
  using server::Client::Client;
  /// Raises ServiceUnreachable in the `fail_fast` coroutine; elsewhere
  /// waits as the server client does (suspends).
  void wait_before_retry(int& attempt) override;

  /// The coroutine whose requests do not retry; null for none.
  sched::Thread* fail_fast = nullptr;
};

}  // namespace engine
