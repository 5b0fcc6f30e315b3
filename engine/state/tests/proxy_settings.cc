// The proxy setting entries: each kind changes its own setting, the kind
// that matches the service's scheme becomes the server client's proxy, and
// a change of kind or host is posted once.
#include <vector>

#include "engine/state/state.hh"
#include "sched/core/wait.hh"
#include "state_fixture.hh"

namespace {

using engine_test::StateFixture;

class ProxySettings : public StateFixture {};

TEST_F(ProxySettings, EachKindChangesItsSettingAndTheSchemesOneReachesTheClient) {
  struct Row {
    const char* scheme;
    std::int32_t kind;
    bool reaches_client;
  };
  const Row rows[] = {
      {"http", 1, true},   {"http", 2, false}, {"http", 3, false},
      {"https", 1, false}, {"https", 2, true}, {"https", 3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.scheme) + " kind " + std::to_string(row.kind));
    vimo::os::setenv("TOLVANE_API_SCHEME", row.scheme, true);
    with_state([&](engine::State& state) {
      std::vector<engine::Event> events;
      state.queue->set_handler([&](const engine::Event& e) {
        if (e.slot == engine::event_slot::proxy_changed) events.push_back(e);
      });
      auto settle = [] {
        for (int i = 0; i < 3; ++i) sched::yield();
      };
      auto type = static_cast<http::Proxy::Type>(row.kind);
      http::Proxy proxy(type, "proxy.example", 3128, "user", "secret");
      state.set_proxy(proxy);
      http::Proxy* settings[] = {&state.proxy_a, &state.proxy_b, &state.proxy_c};
      for (std::int32_t kind = 1; kind <= 3; ++kind) {
        const http::Proxy& setting = *settings[kind - 1];
        if (kind == row.kind) {
          EXPECT_EQ(setting.host, "proxy.example");
          EXPECT_EQ(setting.port, 3128);
          EXPECT_EQ(setting.password, "secret");
        } else {
          EXPECT_EQ(setting.type, http::Proxy::Type::none);
          EXPECT_TRUE(setting.host.empty());
        }
      }
      EXPECT_EQ(state.client.configuration.proxy.has_value(), row.reaches_client);
      if (row.reaches_client) {
        EXPECT_EQ(state.client.configuration.proxy->host, "proxy.example");
      }
      // The same kind and host again, or a new port alone: no event.
      state.set_proxy(proxy);
      proxy.port = 8080;
      state.set_proxy(proxy);
      EXPECT_EQ(settings[row.kind - 1]->port, 8080);
      settle();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].number, row.kind);
      // Clearing posts nothing and leaves no proxy.
      state.clear_proxy(row.kind);
      settle();
      EXPECT_EQ(events.size(), 1u);
      EXPECT_TRUE(settings[row.kind - 1]->host.empty());
      if (row.reaches_client) {
        EXPECT_EQ(state.client.configuration.proxy->type, http::Proxy::Type::none);
      }
      // Kinds that select nothing change nothing.
      state.set_proxy(http::Proxy(static_cast<http::Proxy::Type>(4), "other", 1, "", ""));
      state.clear_proxy(0);
      settle();
      EXPECT_EQ(events.size(), 1u);
      for (http::Proxy* setting : settings) EXPECT_NE(setting->host, "other");
    });
  }
}

}  // namespace
