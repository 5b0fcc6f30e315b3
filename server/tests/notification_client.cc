// The notification client against the local service's channel: the
// handshake as the service saw it, notifications through the queue, and
// every fault the client mends by reconnecting or reports as a refusal.

#include "server/notifications/notification_client.hh"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sstream>

#include <nlohmann/json.hpp>
#include "vimo/core/assert.hh"
#include "vimo/core/log/scoped_logger.hh"
#include "vimo/core/log/text_logger.hh"
#include "vimo/tests/load.hh"

#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/sync/signal.hh"
#include "server/notifications/notification_client_impl.hh"
#include "server/notifications/notification_decoder.hh"
#include "server/notifications/notification_pin.hh"
#include "server/tests/notification_fixture.hh"
#include "server/tests/notification_samples.hh"
#include "server/wire_names.hh"

namespace server {
namespace testing {
namespace {

using Status = NotificationClient::Status;
using std::chrono::milliseconds;

/// A short reconnect delay, so that faults show quickly.
constexpr auto reconnect_delay = milliseconds(100);
/// The ping period of the test of stopped pongs: short, so that it ends soon.
constexpr auto short_ping_period = milliseconds(200);
/// The ping period of the other tests (idle-machine time): long enough that
/// a busy service's late pong does not end a connection they count on, short
/// enough that a stalled connection is found within patience().
constexpr auto ping_period = milliseconds(1500);

/// How long a test waits for what must come before it gives up: a guard
/// against hanging, far beyond what any step takes, stretched by the load.
std::chrono::milliseconds patience() { return vimo::testing::stretched(std::chrono::seconds(30)); }

/// Statuses records what a client reported, and lets a test wait for it.
struct Statuses {
  std::vector<Status> seen;
  sched::Signal changed{"statuses changed"};

  NotificationClient::StatusCallback callback() {
    return [this](const Status& status) {
      seen.push_back(status);
      changed.signal();
    };
  }

  /// Waits until `done` holds; fails the test when it does not come within
  /// patience(), however many other reports come meanwhile.
  void wait_until(const std::function<bool()>& done) {
    const auto give_up = sched::Clock::now() + patience();
    while (!done()) {
      const auto left = give_up - sched::Clock::now();
      if (left <= sched::Duration::zero() ||
          !sched::wait_for(changed, std::chrono::duration_cast<sched::Duration>(left))) {
        ADD_FAILURE() << "no such status after " << seen.size() << " reports"
                      << (seen.empty() ? "" : ", the last: " + seen.back().message());
        return;
      }
    }
  }
  /// Waits for `count` reports in all.
  void wait_for_count(std::size_t count) {
    wait_until([&] { return seen.size() >= count; });
  }
  /// Waits for the next connected report after the first `after`.
  void wait_connected(std::size_t after = 0) {
    wait_until([&] {
      for (std::size_t i = after; i < seen.size(); ++i)
        if (seen[i].connected) return true;
      return false;
    });
  }
};

class NotificationClientTest : public NotificationTest {
 protected:
  static std::unique_ptr<NotificationClient> make(Statuses& statuses,
                                                  NotificationClient::RetryCallback retry = {}) {
    auto client = std::make_unique<NotificationClient>(
        "127.0.0.1", static_cast<std::uint16_t>(service->notify_port()), statuses.callback(),
        std::move(retry), notification_pin(), reconnect_delay);
    client->set_ping_period(vimo::testing::stretched(ping_period));
    client->set_connect_timeout(vimo::testing::stretched(std::chrono::seconds(2)));
    client->set_handshake_timeout(vimo::testing::stretched(std::chrono::seconds(2)));
    return client;
  }

  /// A client of `identity`, connected, its first report seen.
  static std::unique_ptr<NotificationClient> connected(Statuses& statuses,
                                                       const NotificationIdentity& identity) {
    auto client = make(statuses);
    client->connect(identity);
    statuses.wait_connected();
    return client;
  }

  static void push(const NotificationIdentity& identity, const nlohmann::json& message) {
    service->control_post("/notify/push", {{"user_id", identity.user_id}, {"message", message}});
  }

  static void fault(const nlohmann::json& body) { service->control_post("/notify/fault", body); }

  /// The client's next notification, which must come within patience().
  static std::unique_ptr<Notification> next(NotificationClient& client) {
    std::unique_ptr<Notification> taken;
    sched::Thread poller("poller", [&] { taken = client.poll(); });
    if (!sched::wait_for(poller, patience())) {
      poller.terminate_now();
      throw std::runtime_error("no notification came");
    }
    if (poller.exception()) std::rethrow_exception(poller.exception());
    return taken;
  }

  /// Waits until the client holds a notification; fails the test when none
  /// comes within patience().
  static void wait_queued(NotificationClient& client) {
    const auto give_up = std::chrono::steady_clock::now() + patience();
    while (client.queued() == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "no notification was queued";
        return;
      }
      sched::sleep(milliseconds(10));
    }
  }
};

TEST_F(NotificationClientTest, ConnectsAsTheServiceLoggedAndHandsOutWhatIsPushed) {
  with_identity("hand@example.org", [](const NotificationIdentity& identity) {
    Statuses statuses;
    auto client = connected(statuses, identity);
    ASSERT_EQ(statuses.seen.size(), 1u);
    EXPECT_TRUE(statuses.seen[0].first);
    EXPECT_EQ(statuses.seen[0].message(), "");
    EXPECT_TRUE(client->connected());
    push(identity, {{"kind", 217}, {"value", "hello"}});
    std::unique_ptr<Notification> text = next(*client);
    ASSERT_EQ(text->type, NotificationType::text);
    EXPECT_EQ(dynamic_cast<TextNotification&>(*text).value, "hello");
    nlohmann::json record = service->control_get("/notify/log").back();
    EXPECT_EQ(record["greeting"], wire::text::notification_greeting);
    EXPECT_TRUE(record["accepted"].get<bool>());
    EXPECT_EQ(record["connect"][wire::key::user_id], identity.user_id);
    EXPECT_EQ(record["connect"][wire::key::device_id], identity.device_id.stringify());
    EXPECT_EQ(client->reconnections(), 0);
    client->disconnect();
    EXPECT_FALSE(client->connected());
  });
}

TEST_F(NotificationClientTest, ADroppedConnectionIsReportedThenMadeAgain) {
  with_identity("drop@example.org", [](const NotificationIdentity& identity) {
    Statuses statuses;
    auto client = connected(statuses, identity);
    push(identity, {{"kind", 10}, {"user_id", "kept"}});
    // Let the notification arrive, then cut the connection under it.
    wait_queued(*client);
    fault({{"fault", "drop"}});
    statuses.wait_connected(1);
    ASSERT_EQ(statuses.seen.size(), 3u);
    EXPECT_FALSE(statuses.seen[1].connected);
    EXPECT_TRUE(statuses.seen[1].recoverable) << statuses.seen[1].message();
    EXPECT_TRUE(statuses.seen[2].connected);
    EXPECT_FALSE(statuses.seen[2].first);
    EXPECT_EQ(statuses.seen[2].reconnections, 1);
    EXPECT_EQ(client->reconnections(), 1);
    std::unique_ptr<Notification> kept = next(*client);
    EXPECT_EQ(dynamic_cast<UserChangeNotification&>(*kept).user_id, "kept");
  });
}

TEST_F(NotificationClientTest, EveryKindReachesPollAsItsClass) {
  with_identity("kinds@example.org", [](const NotificationIdentity& identity) {
    Statuses statuses;
    auto client = connected(statuses, identity);
    std::vector<const NotificationSample*> sent;
    nlohmann::json messages = nlohmann::json::array();
    for (const NotificationSample& sample : notification_samples()) {
      if (sample.type == NotificationType::pong) continue;  // the client's own business
      sent.push_back(&sample);
      messages.push_back(nlohmann::json::parse(sample.text));
    }
    service->control_post(
        "/notify/burst",
        {{"user_id", identity.user_id}, {"messages", messages}, {"count", messages.size()}});
    for (const NotificationSample* sample : sent) {
      SCOPED_TRACE(sample->name);
      std::unique_ptr<Notification> notification = next(*client);
      ASSERT_EQ(notification->type, sample->type);
      EXPECT_NO_THROW(sample->check(*notification));
    }
    EXPECT_EQ(client->queued(), 0u);
    EXPECT_EQ(statuses.seen.size(), 1u) << "a kind of notification ended the connection";
  });
}

TEST_F(NotificationClientTest, StoppedPongsEndInAReconnectAfterTwoPeriods) {
  with_identity("pong@example.org", [](const NotificationIdentity& identity) {
    Statuses statuses;
    auto client = make(statuses);
    client->set_ping_period(short_ping_period);
    fault({{"fault", "no_pong"}});
    std::size_t silent_index = service->control_get("/notify/log").size();
    client->connect(identity);
    statuses.wait_connected();
    fault({{"fault", nullptr}});
    statuses.wait_connected(1);
    // Pongs come again; a busy service's late one must not end this one too.
    client->set_ping_period(vimo::testing::stretched(ping_period));
    ASSERT_GE(statuses.seen.size(), 3u);
    const Status& lost = statuses.seen[1];
    EXPECT_FALSE(lost.connected);
    EXPECT_TRUE(lost.recoverable);
    EXPECT_NE(lost.message().find("no answer to pings for 00:00:00.400000"), std::string::npos)
        << lost.message();
    nlohmann::json silent = service->control_get("/notify/log").at(silent_index);
    EXPECT_GE(silent["pings"].size(), 1u) << "pinged before giving up";
    EXPECT_EQ(client->reconnections(), 1);
  });
}

/// Faults met while connecting: transient ones are tried again until the
/// fault is gone, refusals end the attempts.
TEST_F(NotificationClientTest, ConnectFaultsAreTransientAndOnlyRefusalsFatal) {
  struct Row {
    const char* name;
    nlohmann::json fault;
    bool fatal;
    const char* shown;
  };
  constexpr auto stalled = "stall_greeting";
  const Row rows[] = {
      {"another greeting", {{"fault", "greeting_other"}}, false, "another greeting"},
      {"greeting never answered", {{"fault", stalled}}, false, "time"},
      {"another certificate", {{"fault", "wrong_certificate"}}, false, "fingerprint"},
      {"failed TLS handshake", {{"fault", "tls_failure"}}, false, "failed"},
      {"refusal code",
       {{"fault", "refuse"}, {"code", 403}, {"message", "account suspended"}},
       true,
       "account suspended"},
      {"reconnect kind as the connect answer", {{"fault", "reconnect"}}, true, "reconnect"},
  };
  with_identity("connect@example.org", [&](const NotificationIdentity& identity) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      Statuses statuses;
      auto client = make(statuses);
      // A short wait for the stalled greeting only: the other faults' answers
      // must not be taken for a stall by a busy machine.
      const bool stalls = row.fault["fault"] == stalled;
      if (stalls) client->set_handshake_timeout(vimo::testing::stretched(milliseconds(300)));
      fault(row.fault);
      std::size_t before = service->control_get("/notify/log").size();
      client->connect(identity);
      statuses.wait_for_count(1);
      const Status& failed = statuses.seen[0];
      EXPECT_FALSE(failed.connected);
      EXPECT_EQ(failed.recoverable, !row.fatal);
      EXPECT_NE(failed.message().find(row.shown), std::string::npos) << failed.message();
      if (std::string(row.fault["fault"]) == "wrong_certificate") {
        nlohmann::json log = service->control_get("/notify/log");
        ASSERT_GT(log.size(), before);
        EXPECT_TRUE(log[before]["greeting"].is_null()) << "sent after the TLS handshake";
      }
      fault({{"fault", nullptr}});
      if (stalls) client->set_handshake_timeout(vimo::testing::stretched(std::chrono::seconds(2)));
      if (row.fatal) {
        // No further attempt: give the loop time for several pauses.
        sched::sleep(reconnect_delay * 5);
        EXPECT_EQ(service->control_get("/notify/log").size(), before + 1);
        EXPECT_FALSE(client->connected());
      } else {
        statuses.wait_connected();
        EXPECT_TRUE(client->connected());
        EXPECT_TRUE(statuses.seen.back().first) << "the first connection after failed attempts";
      }
    }
  });
}

/// Faults of a live connection: each ends that connection, and the client
/// connects again, except after the terminate kind.
TEST_F(NotificationClientTest, MidStreamFaultsReconnectAndTerminateIsARefusal) {
  with_identity("stream@example.org", [](const NotificationIdentity& identity) {
    const char* const transient[] = {
        "garbage", "array", "kind_wrong_type", "unlisted_kind", "half_then_close", "drop", "stall"};
    Statuses statuses;
    auto client = connected(statuses, identity);
    for (const char* name : transient) {
      SCOPED_TRACE(name);
      std::size_t before = statuses.seen.size();
      fault({{"fault", name}});
      statuses.wait_connected(before);
      ASSERT_EQ(statuses.seen.size(), before + 2);
      EXPECT_FALSE(statuses.seen[before].connected);
      EXPECT_TRUE(statuses.seen[before].recoverable) << statuses.seen[before].message();
    }
    EXPECT_EQ(client->reconnections(), static_cast<std::int32_t>(std::size(transient)));
    std::size_t before = statuses.seen.size();
    std::size_t connections = service->control_get("/notify/log").size();
    fault({{"fault", "terminate"}});
    statuses.wait_for_count(before + 1);
    const Status& refused = statuses.seen[before];
    EXPECT_FALSE(refused.connected);
    EXPECT_FALSE(refused.recoverable);
    EXPECT_NE(refused.message().find("ended"), std::string::npos) << refused.message();
    sched::sleep(reconnect_delay * 5);
    EXPECT_EQ(service->control_get("/notify/log").size(), connections) << "connected again";
    EXPECT_EQ(statuses.seen.size(), before + 1);
  });
}

TEST_F(NotificationClientTest, AConnectionThatEndsAtOnceIsNotMadeAgainAtOnce) {
  with_identity("flap@example.org", [](const NotificationIdentity& identity) {
    Statuses statuses;
    auto client = make(statuses);
    client->set_reconnect_delay(milliseconds(500));
    fault({{"fault", "drop_after_accept"}});
    std::size_t before = service->control_get("/notify/log").size();
    client->connect(identity);
    statuses.wait_for_count(2);  // connected, then lost
    // The second attempt, however late a busy machine makes it; then a
    // second more.
    auto attempts_made = [&] { return service->control_get("/notify/log").size() - before; };
    const auto give_up = std::chrono::steady_clock::now() + patience();
    while (attempts_made() < 2 && std::chrono::steady_clock::now() < give_up)
      sched::sleep(milliseconds(20));
    sched::sleep(milliseconds(1000));
    client->disconnect();
    // Without a pause a connection would be made every few milliseconds;
    // with one, one in every half second at most.
    std::size_t attempts = attempts_made();
    EXPECT_GE(attempts, 2u);
    EXPECT_LE(attempts, 4u);
  });
}

TEST_F(NotificationClientTest, DisconnectDuringThePauseEndsTheLoop) {
  with_identity("pause@example.org", [](const NotificationIdentity& identity) {
    Statuses statuses;
    auto client = make(statuses);
    client->set_reconnect_delay(std::chrono::hours(1));
    fault({{"fault", "greeting_other"}});
    client->connect(identity);
    statuses.wait_for_count(1);
    std::size_t attempts = service->control_get("/notify/log").size();
    client->disconnect();  // returns only once the pausing loop has ended
    EXPECT_FALSE(client->connected());
    EXPECT_EQ(service->control_get("/notify/log").size(), attempts);
    // The scheduler of this test ends only when every coroutine has.
  });
}

TEST_F(NotificationClientTest, TheStatusHandlerMayDisconnectAndConnectAgain) {
  with_identity("handler@example.org", [](const NotificationIdentity& identity) {
    NotificationClient* handle = nullptr;
    Statuses statuses;
    int reports = 0;
    auto client = std::make_unique<NotificationClient>(
        "127.0.0.1", static_cast<std::uint16_t>(service->notify_port()),
        [&](const Status& status) {
          ++reports;
          statuses.callback()(status);
          if (!status.connected && reports == 1) {
            handle->disconnect();  // as a logout would, from inside the report
            fault({{"fault", nullptr}});
            handle->connect(identity);
          }
        },
        nullptr, notification_pin(), std::chrono::hours(1));
    handle = client.get();
    fault({{"fault", "greeting_other"}});
    client->connect(identity);
    statuses.wait_connected();
    EXPECT_EQ(statuses.seen.size(), 2u);
    EXPECT_TRUE(statuses.seen[1].first);
    // A second connect replaces the connection: one live connection only.
    client->connect(identity);
    statuses.wait_connected(2);
    auto live = [&] {
      int count = 0;
      for (const nlohmann::json& record : service->control_get("/notify/log")) {
        if (record["accepted"].get<bool>() && !record["closed"].get<bool>() &&
            record["connect"][wire::key::user_id] == identity.user_id) {
          ++count;
        }
      }
      return count;
    };
    // The service notices the replaced connection's end a moment later.
    const auto give_up = std::chrono::steady_clock::now() + patience();
    while (live() != 1 && std::chrono::steady_clock::now() < give_up) {
      sched::sleep(milliseconds(20));
    }
    EXPECT_EQ(live(), 1);
  });
}

TEST_F(NotificationClientTest, TheRetryHandlerMaySetTheEndpoint) {
  with_identity("retry@example.org", [](const NotificationIdentity& identity) {
    Statuses statuses;
    int retries = 0;
    NotificationClient* handle = nullptr;
    auto client = make(statuses, [&] {
      ++retries;
      handle->set_endpoint("127.0.0.1", static_cast<std::uint16_t>(service->notify_port()));
    });
    handle = client.get();
    client->set_endpoint("name.invalid", 1);  // a name nobody resolves
    client->connect(identity);
    statuses.wait_connected();
    ASSERT_EQ(statuses.seen.size(), 2u);
    EXPECT_TRUE(statuses.seen[0].recoverable) << statuses.seen[0].message();
    EXPECT_EQ(retries, 1);
  });
}

TEST_F(NotificationClientTest, DestroyingWakesPollWithAnErrorAndStopsEverything) {
  with_identity("destroy@example.org", [](const NotificationIdentity& identity) {
    Statuses statuses;
    auto client = connected(statuses, identity);
    push(identity, {{"kind", 10}, {"user_id", "left behind"}});
    push(identity, {{"kind", 10}, {"user_id", "also"}});
    std::string woken;
    sched::Barrier polled("polled");
    sched::Thread poller("poller", [&] {
      (void)client->poll();
      (void)client->poll();
      polled.open();
      try {
        (void)client->poll();
        woken = "a notification";
      } catch (const NotificationError& error) {
        woken = error.what();
      }
    });
    ASSERT_TRUE(sched::wait_for(polled, patience())) << "the pushes did not come";
    sched::yield();
    client.reset();  // connected, with the poller waiting
    sched::wait(poller);
    EXPECT_NE(woken.find("destroyed"), std::string::npos) << woken;
  });
}

TEST_F(NotificationClientTest, DisconnectEmptiesTheQueueAndTheSessionIdentifierIsNeverLogged) {
  std::ostringstream text;
  std::string secret;
  {
    vimo::log::ScopedLogger captured(std::make_unique<vimo::log::TextLogger>(
        text, "*:spew", vimo::log::TextLoggerOptions::ignoring_environment()));
    with_identity("quiet@example.org", [&](const NotificationIdentity& identity) {
      secret = identity.session_id;
      Statuses statuses;
      auto client = make(statuses);
      client->connect(identity);
      statuses.wait_connected();
      push(identity, {{"kind", 10}, {"user_id", "dropped"}});
      wait_queued(*client);
      client->disconnect();
      EXPECT_EQ(client->queued(), 0u);
      client->connect(identity);
      statuses.wait_connected(1);
      push(identity, {{"kind", 10}, {"user_id", "fresh"}});
      EXPECT_EQ(dynamic_cast<UserChangeNotification&>(*next(*client)).user_id, "fresh");
    });
  }
  ASSERT_FALSE(secret.empty());
  EXPECT_NE(text.str().find("notification"), std::string::npos) << "nothing was logged";
  EXPECT_EQ(text.str().find(secret), std::string::npos) << "the session identifier was logged";
}

TEST(NotificationClientTimes, PausesLieBetweenOnceAndOneAndAHalfTheDelay) {
  std::mt19937 random(7);
  const sched::Duration delay = std::chrono::seconds(10);
  sched::Duration shortest = sched::Duration::max();
  sched::Duration longest = sched::Duration::zero();
  for (int i = 0; i < 1000; ++i) {
    sched::Duration pause = reconnect_pause(delay, random);
    shortest = std::min(shortest, pause);
    longest = std::max(longest, pause);
  }
  EXPECT_EQ(shortest, delay);
  EXPECT_EQ(longest, std::chrono::seconds(15));
  EXPECT_EQ(reconnect_pause(sched::Duration::max(), random), sched::Duration::max());
  EXPECT_EQ(reconnect_pause(-delay, random), sched::Duration::zero());
  EXPECT_EQ(scaled_period(std::chrono::seconds(10), 2), std::chrono::seconds(20));
  EXPECT_EQ(scaled_period(sched::Duration::max(), 2), sched::Duration::max());
  EXPECT_EQ(scaled_period(sched::Duration::max() / 3 * 2, 2), sched::Duration::max());
}

TEST(NotificationClientTimes, DefaultsAndTheDoubledPingTimeout) {
  http::testing::run_coroutine([] {
    NotificationClient client([](const Status&) {}, {}, notification_pin(),
                              std::chrono::seconds(10));
    EXPECT_EQ(client.ping_period(), std::chrono::seconds(30));
    EXPECT_EQ(client.ping_timeout(), std::chrono::seconds(60));
    client.set_ping_period(std::chrono::seconds(10));
    EXPECT_EQ(client.ping_timeout(), std::chrono::seconds(20));
    EXPECT_FALSE(client.connected());
    client.disconnect();  // never connected: nothing to stop
  });
  // Destroying the client wakes a coroutine waiting for the connection.
  http::testing::run_coroutine([] {
    auto client = std::make_unique<NotificationClient>([](const Status&) {}, nullptr,
                                                       notification_pin(), std::chrono::hours(1));
    std::string woken;
    sched::Thread waiter("waiter", [&] {
      try {
        sched::wait(client->connected_barrier());
        woken = "connected";
      } catch (const NotificationError& error) {
        woken = error.what();
      }
    });
    while (client->connected_barrier().waiters().empty()) sched::yield();
    client.reset();
    sched::wait(waiter);
    EXPECT_NE(woken.find("destroyed"), std::string::npos) << woken;
  });
  EXPECT_THROW(NotificationClient(NotificationClient::StatusCallback(), {}, {}, {}),
               vimo::AssertError);
}

}  // namespace
}  // namespace testing
}  // namespace server
