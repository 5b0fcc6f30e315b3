/*
 * Makes requests of one chosen coroutine fail at their first unsuccessful try, by throwing from
 * the client's retry hook before it waits.
 */
#include "engine/state/session_client.hh"

#include "engine/texts.hh"
#include "sched/core/scheduler.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.SessionClient");

namespace engine {

ServiceUnreachable::ServiceUnreachable(const std::string& detail)
    : Error(vimo::format_string(texts::login_unreachable, detail), codes::unreachable) {}

void SessionClient::wait_before_retry(int& attempt) {
  sched::Scheduler* scheduler = sched::current_scheduler();
  // Without a scheduler there is no current coroutine to compare, so the base wait applies.
  if (fail_fast && scheduler && scheduler->current() == fail_fast) {
    VIMO_LOG(2, "%s: not retrying inside the sign-in", *this);
    throw ServiceUnreachable(base_url);
  }
  server::Client::wait_before_retry(attempt);
}

}  // namespace engine
