// Registration of the interface's functions, the poll that runs them, and
// the signal connections.
#include <deque>
#include <mutex>
#include <vector>

#include "engine/engine.hh"
#include "engine/facade/api.hh"
#include "engine/facade/frame/connections.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/limits.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/state/account.hh"
#include "vimo/exception.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("engine.facade.callbacks");

namespace engine {
namespace api {

namespace detail {

namespace {

// Engine thread only, except forget_connections after the thread ended.
std::mutex connections_mutex;
std::vector<boost::signals2::connection> kept;

// The notification-queue events waiting for the interface's event function:
// apart from the State's deliveries, which a session's end empties, so that
// an event posted just before a logout or a sign-in still reaches `poll`.
// The engine thread appends, the polling thread takes from the front.
std::mutex events_mutex;
std::deque<std::pair<std::function<void(const Event&)>, Event>> interface_events;

}  // namespace

void keep_connection(boost::signals2::connection connection) {
  std::lock_guard<std::mutex> lock(connections_mutex);
  kept.push_back(std::move(connection));
}

void drop_connections() {
  std::vector<boost::signals2::connection> taken;
  {
    std::lock_guard<std::mutex> lock(connections_mutex);
    taken.swap(kept);
  }
  for (auto& connection : taken) connection.disconnect();
}

void forget_connections() {
  std::lock_guard<std::mutex> lock(connections_mutex);
  kept.clear();
}

void forget_events() {
  std::lock_guard<std::mutex> lock(events_mutex);
  interface_events.clear();
}

namespace {

// Runs the waiting events, oldest first; false when none was waiting.
bool run_events() {
  std::pair<std::function<void(const Event&)>, Event> next;
  {
    std::lock_guard<std::mutex> lock(events_mutex);
    if (interface_events.empty()) return false;
    next = std::move(interface_events.front());
    interface_events.pop_front();
  }
  next.first(next.second);
  return true;
}

}  // namespace

}  // namespace detail

namespace {

template <class R>
std::int32_t register_record(Engine* engine, const char* name,
                             const std::function<void(const R&)>& callback) {
  return run_named(engine, name, [&](State& state) {
    state.add_callback<R>(callback);
    return status::ok;
  });
}

}  // namespace

std::int32_t set_transaction_callback(Engine* engine,
                                      const std::function<void(const PeerTransaction&)>& callback) {
  return register_record<PeerTransaction>(engine, "register transactions", callback);
}

std::int32_t set_link_callback(Engine* engine,
                               const std::function<void(const LinkTransaction&)>& callback) {
  return register_record<LinkTransaction>(engine, "register links", callback);
}

std::int32_t set_user_callback(Engine* engine, const std::function<void(const User&)>& callback) {
  return register_record<User>(engine, "register users", callback);
}

std::int32_t set_user_status_callback(Engine* engine,
                                      const std::function<void(std::uint32_t, bool)>& callback) {
  auto adapter = [callback](const UserPresence& record) { callback(record.user, record.flag); };
  return register_record<UserPresence>(engine, "register status", adapter);
}

std::int32_t set_user_removed_callback(Engine* engine,
                                       const std::function<void(std::uint32_t)>& callback) {
  auto adapter = [callback](const ContactRemoved& record) { callback(record.user); };
  return register_record<ContactRemoved>(engine, "register removed users", adapter);
}

std::int32_t set_user_unmarked_callback(Engine* engine,
                                        const std::function<void(std::uint32_t)>& callback) {
  auto adapter = [callback](const SessionUserRemoved& record) { callback(record.user); };
  return register_record<SessionUserRemoved>(engine, "register unmarked users", adapter);
}

std::int32_t set_user_id_callback(Engine* engine,
                                  const std::function<void(std::uint32_t)>& callback) {
  auto adapter = [callback](const AvatarChanged& record) { callback(record.user); };
  return register_record<AvatarChanged>(engine, "register user refreshes", adapter);
}

std::int32_t set_connection_status_callback(
    Engine* engine, const std::function<void(bool, bool, const Text&)>& callback) {
  auto adapter = [callback](const ConnectionStatus& record) {
    callback(record.connected, record.retrying, record.message);
  };
  return register_record<ConnectionStatus>(engine, "register connection status", adapter);
}

std::int32_t set_event_callback(Engine* engine, const std::function<void(const Event&)>& callback) {
  return run_named(engine, "register events", [&](State& state) {
    std::function<void(const Event&)> handler = callback;
    // The queue is the State's: it does not outlive it.
    State* owner = &state;
    state.queue->set_handler([handler, owner](const Event& event) {
      bool first = false;
      {
        std::lock_guard<std::mutex> lock(detail::events_mutex);
        if (detail::interface_events.size() >= limits::interface_events_max) {
          VIMO_WARNING("%s events wait for the interface: event %s dropped",
                       detail::interface_events.size(), event.slot);
          return;
        }
        first = detail::interface_events.empty();
        detail::interface_events.emplace_back(handler, event);
      }
      if (first) owner->wake_interface();
    });
    return status::ok;
  });
}

std::int32_t set_wake_callback(Engine* engine, const std::function<void()>& callback) {
  return run_named(engine, "register wake", [&](State& state) {
    state.set_wake(callback);
    return status::ok;
  });
}

std::int32_t poll(Engine* engine) {
  if (engine == nullptr || !engine->state) {
    VIMO_ERROR(texts::poll_refused);
    return status::failed;
  }
  std::int32_t result = status::ok;
  for (;;) {
    try {
      // Records first, then the events; each oldest first.
      engine->state->run_deliveries();
      if (!detail::run_events()) return result;
    } catch (...) {
      std::exception_ptr error = std::current_exception();
      std::int32_t code = status_of(error);
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        VIMO_ERROR(texts::poll_failed, e.what(), code);
      } catch (...) {
        VIMO_ERROR(texts::poll_failed_unknown);
      }
      if (result == status::ok) result = code;
    }
  }
}

std::int32_t connect_callbacks(Engine* engine,
                               const std::function<void(const AccountSnapshot&)>& callback) {
  return run_named(engine, "connect account", [&](State& state) {
    Account* account = &state.account;
    auto slot = [callback, account](const auto&) {
      callback(AccountSnapshot{account->text_a.get(), account->text_b.get(),
                               account->amount_a.get(), account->amount_b.get(),
                               account->number.get()});
    };
    detail::keep_connection(account->text_a.changed.connect(slot));
    detail::keep_connection(account->text_b.changed.connect(slot));
    detail::keep_connection(account->amount_a.changed.connect(slot));
    detail::keep_connection(account->amount_b.changed.connect(slot));
    detail::keep_connection(account->number.changed.connect(slot));
    return status::ok;
  });
}

std::int32_t connect_user_events(Engine* engine,
                                 const std::function<void(std::uint32_t, const Text&)>& callback) {
  return run_named(engine, "connect user events", [&](State& state) {
    detail::keep_connection(state.users_signal.connect(callback));
    return status::ok;
  });
}

std::int32_t connect_list_signal(Engine* engine, const std::function<void()>& callback) {
  return run_named(engine, "connect device list", [&](State& state) {
    detail::keep_connection(state.devices.changed.connect(callback));
    return status::ok;
  });
}

std::int32_t connect_operation_signal(
    Engine* engine, const std::function<void(const Text&, bool, const Text&)>& callback) {
  return run_named(engine, "connect code outcomes", [&](State& state) {
    detail::keep_connection(state.code_redeemed.connect(callback));
    return status::ok;
  });
}

std::int32_t connect_record_signal(Engine* engine,
                                   const std::function<void(std::uint32_t)>& callback) {
  return run_named(engine, "connect user records", [&](State& state) {
    detail::keep_connection(state.user_stored.connect(callback));
    return status::ok;
  });
}

std::int32_t connect_dispatch_signal(Engine* engine,
                                     const std::function<void(const Text&)>& callback) {
  return run_named(engine, "connect service texts", [&](State& state) {
    detail::keep_connection(state.notice_signal.connect(callback));
    return status::ok;
  });
}

}  // namespace api
}  // namespace engine
