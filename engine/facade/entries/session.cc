// Signing in and out, the account, the proxies and the pending requests.
#include <tuple>
#include <utility>

#include "engine/facade/api.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/limits.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/facade/session_entries.hh"
#include "engine/run/engine.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.facade.session");

namespace engine {
namespace api {

namespace {

// The facade's proxy kinds 0, 1, 2 are the State's 1, 2, 3; another kind
// is a failure of the call (never reported as success).
std::int32_t state_proxy_kind(std::int32_t kind) {
  if (kind < 0 || kind > 2) throw vimo::Error(vimo::format_string(texts::bad_proxy_kind, kind));
  return kind + 1;
}

// Refuses texts of the interface longer than the facade takes.
void require_texts(std::initializer_list<const Text*> texts_given,
                   std::initializer_list<const OptionalText*> optional = {}) {
  for (const Text* text : texts_given) detail::require_text(*text, texts::long_text);
  for (const OptionalText* text : optional)
    if (*text) detail::require_text(**text, texts::long_text);
}

}  // namespace

std::int32_t login(Engine* engine, const Text& email, const Text& password, const OptionalText& t1,
                   const OptionalText& t2, const OptionalText& t3, const OptionalText& t4,
                   const OptionalText& t5) {
  return run_slow(engine, "login", [&](State& state) {
    require_texts({&email, &password}, {&t1, &t2, &t3, &t4, &t5});
    state.sign_in(email, password, t1, t2, t3, t4, t5);
    return status::ok;
  });
}

std::int32_t start_second_login(Engine* engine, const Text& text, const OptionalText& t1,
                                const OptionalText& t2, const OptionalText& t3,
                                const OptionalText& t4, const OptionalText& t5,
                                const OptionalText& t6) {
  return run_slow(engine, "second login", [&](State& state) {
    require_texts({&text}, {&t1, &t2, &t3, &t4, &t5, &t6});
    state.sign_in_with_text(text, t1, t2, t3, t4, t5, t6);
    return status::ok;
  });
}

std::int32_t register_user(Engine* engine, const Text& name, const Text& email,
                           const Text& password, const OptionalText& t1, const OptionalText& t2,
                           const OptionalText& t3, const OptionalText& t4, const OptionalText& t5) {
  return run_slow(engine, "register", [&](State& state) {
    require_texts({&name, &email, &password}, {&t1, &t2, &t3, &t4, &t5});
    state.create_account(name, email, password, t1, t2, t3, t4, t5);
    return status::ok;
  });
}

std::int32_t logout(Engine* engine) {
  return run_lasting(engine, "logout", [](State& state) {
    state.logout();
    return status::ok;
  });
}

std::int32_t cancel_login(Engine* engine) {
  return run_lasting(engine, "cancel login", [](State& state) {
    state.logout();
    return status::ok;
  });
}

std::int32_t close_interface(Engine* engine) {
  const char* name = "close interface";
  return call_with_status(name, [&]() -> std::int32_t {
    Engine* target = &detail::hand_over(engine, name);
    target->interface_closed.store(true);
    const sched::Clock::time_point deadline =
        sched::deadline_after(sched::Duration(limits::close_wait_us));
    try {
      target->scheduler.mt_run_until(name, deadline, [target] {
        // Nothing of the engine reaches the interface any more, which may
        // go before the engine does.
        target->interface_connections.drop();
        if (target->state) target->state->set_wake(nullptr);
        target->interface_actions.end_all();
      });
    } catch (const sched::CallTimeout& timeout) {
      throw detail::WaitExceeded(name, detail::waited(timeout));
    }
    return status::ok;
  });
}

std::int32_t connect_notifications(Engine* engine) {
  return run_named(engine, "connect", [](State& state) {
    state.reconnect();
    return status::ok;
  });
}

std::int32_t disconnect_notifications(Engine* engine) {
  return run_slow(engine, "disconnect", [&](State& state) {
    state.disconnect();
    return status::ok;
  });
}

std::int32_t set_proxy(Engine* engine, std::int32_t kind, const Text& host, std::uint16_t port,
                       const Text& user, const Text& password) {
  return run_named(engine, "set proxy", [kind, host, port, user, password](State& state) {
    require_texts({&host, &user, &password});
    http::Proxy proxy(static_cast<http::Proxy::Type>(state_proxy_kind(kind)), host, port, user,
                      password);
    state.set_proxy(proxy);
    return status::ok;
  });
}

std::int32_t unset_proxy(Engine* engine, std::int32_t kind) {
  return run_named(engine, "unset proxy", [kind](State& state) {
    state.clear_proxy(state_proxy_kind(kind));
    return status::ok;
  });
}

std::int32_t proxy(Engine* engine, std::int32_t kind, Text& host, std::uint16_t& port) {
  Result<std::pair<Text, std::uint16_t>> found =
      run_named(engine, "read proxy", [kind](State& state) {
        const http::Proxy* slots[] = {&state.proxy_a, &state.proxy_b, &state.proxy_c};
        const http::Proxy& stored = *slots[state_proxy_kind(kind) - 1];
        return std::make_pair(stored.host, stored.port);
      });
  if (succeeded(found.status)) std::tie(host, port) = found.value;
  return found.status;
}

std::int32_t queue_request(Engine* engine, const Text& text, bool flag) {
  return run_named(engine, "queue request", [text, flag](State& state) {
    require_texts({&text});
    state.add_pending_code(text, flag);
    return status::ok;
  });
}

std::int32_t pass_startup_value(Engine* engine, const Text& text) {
  return run_named(engine, "startup value", [text](State& state) {
    require_texts({&text});
    state.handle_code_link(text);
    return status::ok;
  });
}

}  // namespace api
}  // namespace engine
