// The three proxy settings, one per proxy kind.
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.proxy_settings");

namespace engine {

namespace {

// Stores `proxy` into `stored`; true when the kind or the host changed.
bool store(http::Proxy& stored, const http::Proxy& proxy) {
  // Compared before the assignments below overwrite the old values. A change of port, username or
  // password alone is stored but returns false: the same host moving from port 8080 to 3128 makes
  // the setters post no change event.
  bool changed = stored.type != proxy.type || stored.host != proxy.host;
  stored.type = proxy.type;
  stored.host = proxy.host;
  stored.port = proxy.port;
  stored.username = proxy.username;
  stored.password = proxy.password;
  return changed;
}

}  // namespace

void State::set_proxy_a(const http::Proxy& proxy) {
  bool changed = store(proxy_a, proxy);
  if (config.server_scheme == texts::proxy_scheme_a) client.configuration.proxy = proxy_a;
  // Told on each call, even when nothing changed; the other two setters have no such step.
  queue->proxy_changed(proxy_a);
  // An empty host posts nothing, even where it replaces a host that was set.
  if (changed && !proxy.host.empty())
    queue->post_proxy_changed(static_cast<std::int32_t>(proxy.type));
}

void State::set_proxy_b(const http::Proxy& proxy) {
  bool changed = store(proxy_b, proxy);
  if (config.server_scheme == texts::proxy_scheme_b) client.configuration.proxy = proxy_b;
  if (changed && !proxy.host.empty())
    queue->post_proxy_changed(static_cast<std::int32_t>(proxy.type));
}

void State::set_proxy_c(const http::Proxy& proxy) {
  bool changed = store(proxy_c, proxy);
  if (changed && !proxy.host.empty())
    queue->post_proxy_changed(static_cast<std::int32_t>(proxy.type));
}

void State::set_proxy(const http::Proxy& proxy) {
  VIMO_LOG(2, "%s: proxy %s", *this, proxy);
  // The setters store whatever type they are given, so this switch is what keeps each slot to its
  // own kind.
  switch (static_cast<std::int32_t>(proxy.type)) {
    case 2:
      set_proxy_b(proxy);
      return;
    case 3:
      set_proxy_c(proxy);
      return;
    case 1:
      set_proxy_a(proxy);
      return;
    default:
      VIMO_LOG(1, "%s: proxy of unknown kind %s ignored", *this,
               static_cast<std::int32_t>(proxy.type));
  }
}

void State::clear_proxy(std::int32_t type) {
  VIMO_LOG(2, "%s: clearing the proxy of kind %s", *this, type);
  // Going through the setter replaces all five stored fields, old credentials included, and also
  // updates the client's proxy when that kind matches the server scheme.
  http::Proxy none;
  switch (type) {
    case 2:
      set_proxy_b(none);
      return;
    case 3:
      set_proxy_c(none);
      return;
    case 1:
      set_proxy_a(none);
      return;
    default:
      VIMO_LOG(1, "%s: proxy kind %s unknown: nothing cleared", *this, type);
  }
}

}  // namespace engine
