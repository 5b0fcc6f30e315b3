// Registration of the interface's functions, the poll that runs them, and
// the signal connections.
#include "engine/facade/api.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/limits.hh"
#include "engine/run/engine.hh"
#include "engine/state/account.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.facade.callbacks");

namespace engine {
namespace api {

namespace {

// Runs the engine's waiting events, oldest first; false when none waited.
bool run_events(Engine& engine) { return engine.interface_events.run_one(); }

void keep_connection(Engine& engine, boost::signals2::connection connection) {
  engine.interface_connections.keep(std::move(connection));
}

template <class R>
std::int32_t register_record(Engine* engine, const char* name,
                             const std::function<void(const R&)>& callback) {
  return run_named(engine, name, [callback](State& state) {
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
  return run_named(engine, "register events", [engine, callback](State& state) {
    std::function<void(const Event&)> handler = callback;
    // The notification queue is the State's, which the engine outlives.
    State* owner = &state;
    InterfaceQueue* waiting = &engine->interface_events;
    state.queue->set_handler([handler, owner, waiting](const Event& event) {
      if (waiting->put(handler, event) == InterfaceQueue::Put::first) owner->wake_interface();
    });
    return status::ok;
  });
}

std::int32_t set_wake_callback(Engine* engine, const std::function<void()>& callback) {
  return run_named(engine, "register wake", [callback](State& state) {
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
  const auto until = std::chrono::steady_clock::now() + limits::poll_slice;
  for (;;) {
    try {
      // Records first, then the events; each oldest first. What still
      // waits at the end of the slice wakes the next poll.
      if (!engine->state->run_deliveries(until) || std::chrono::steady_clock::now() >= until) {
        engine->state->wake_interface();
        return result;
      }
      if (!run_events(*engine)) return result;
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
  return run_named(engine, "connect account", [engine, callback](State& state) {
    Account* account = &state.account;
    auto slot = [callback, account](const auto&) {
      callback(AccountSnapshot{account->text_a.get(), account->text_b.get(),
                               account->amount_a.get(), account->amount_b.get(),
                               account->number.get()});
    };
    keep_connection(*engine, account->text_a.changed.connect(slot));
    keep_connection(*engine, account->text_b.changed.connect(slot));
    keep_connection(*engine, account->amount_a.changed.connect(slot));
    keep_connection(*engine, account->amount_b.changed.connect(slot));
    keep_connection(*engine, account->number.changed.connect(slot));
    return status::ok;
  });
}

std::int32_t connect_user_events(Engine* engine,
                                 const std::function<void(std::uint32_t, const Text&)>& callback) {
  return run_named(engine, "connect user events", [engine, callback](State& state) {
    keep_connection(*engine, state.users_signal.connect(callback));
    return status::ok;
  });
}

std::int32_t connect_list_signal(Engine* engine, const std::function<void()>& callback) {
  return run_named(engine, "connect device list", [engine, callback](State& state) {
    keep_connection(*engine, state.devices.changed.connect(callback));
    return status::ok;
  });
}

std::int32_t connect_operation_signal(
    Engine* engine, const std::function<void(const Text&, bool, const Text&)>& callback) {
  return run_named(engine, "connect code outcomes", [engine, callback](State& state) {
    keep_connection(*engine, state.code_redeemed.connect(callback));
    return status::ok;
  });
}

std::int32_t connect_record_signal(Engine* engine,
                                   const std::function<void(std::uint32_t)>& callback) {
  return run_named(engine, "connect user records", [engine, callback](State& state) {
    keep_connection(*engine, state.user_stored.connect(callback));
    return status::ok;
  });
}

std::int32_t connect_dispatch_signal(Engine* engine,
                                     const std::function<void(const Text&)>& callback) {
  return run_named(engine, "connect service texts", [engine, callback](State& state) {
    keep_connection(*engine, state.notice_signal.connect(callback));
    return status::ok;
  });
}

}  // namespace api
}  // namespace engine
