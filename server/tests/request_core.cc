// The request core against the local service: retries, statuses, transport
// failures.

#include <chrono>

#include "http/errors.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "server/client/response_reader.hh"
#include "server/errors.hh"
#include "server/wire_names.hh"
#include "service_fixture.hh"
#include "vimo/core/environment.hh"
#include "vimo/http/status_error.hh"
#include "vimo/serialization/errors.hh"
#include "vimo/tests/load.hh"

using namespace server;
using nlohmann::json;
using server::testing::FastClient;
using server::testing::ServiceTest;

namespace path = server::wire::path;

namespace {

// Drives the client's request path against a local service whose answers are scripted, and checks
// what a caller and the service each see. A RequestCore test queues answers for a route, makes one
// or more calls, then compares the route's hits, the logged bodies, the recorded waits and the
// raised error. Scripts of one route are used in the order they were queued, and once they run out
// the service gives its own answer, which is how a retry comes to succeed. The ClientAddress tests
// need no service: they build clients from addresses and environment variables.
class RequestCore : public ServiceTest {};

/// The bodies the service received on `route`, in order.
std::vector<std::string> bodies(const json& log, const std::string& route) {
  // The at() lookups throw on a missing key, so a log entry of another shape fails the test
  // instead of being passed over.
  std::vector<std::string> result;
  for (const json& entry : log)
    if (entry.at("route") == route) result.push_back(entry.at("body").get<std::string>());
  return result;
}

}  // namespace

TEST_F(RequestCore, UnavailableAnswersAreRetriedWithTheSameBody) {
  with_client([](FastClient& client) {
    // The two busy answers take attempts one and two, and the script below takes the third, which
    // gives three hits with two waits between them.
    service->script({{"route", "text_b_path"}, {"status", 503}, {"body", "busy"}, {"times", 2}});
    service->script({{"route", "text_b_path"}, {"body", json::object()}});
    // Quotes and a control byte need escaping in JSON, so a body rebuilt differently for a retry
    // would show up in the comparisons.
    client.send_text_b("same \"text\" \x01");
    EXPECT_EQ(service->hits("text_b_path"), 3);
    auto const sent = bodies(service->requests(), "text_b_path");
    // Fatal on purpose: the indexing below would read past the end of a shorter log.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], sent[1]);
    EXPECT_EQ(sent[1], sent[2]);
    EXPECT_EQ(json::parse(sent[0]), json({{"value_text", "same \"text\" \x01"}}));
    // These are the 2 and 4 seconds that retry_delay_seconds gives at 100 percent, each times 1.1.
    EXPECT_EQ(client.waits, (std::vector<double>{2.2, 4.4}));
  });
}

TEST_F(RequestCore, StatusesRetriedOrReturned) {
  struct Row {
    int status;
    bool marker;
    bool retried;
  };
  // An answer with the marker is retried for 500, 502, 503 and 504 and is final otherwise. Without
  // the marker the status does not count: even a 200 is asked for again.
  const std::vector<Row> rows = {
      {500, true, true},  {502, true, true},  {503, true, true},  {504, true, true},
      {501, true, false}, {505, true, false}, {404, true, false}, {403, true, false},
      {200, false, true}, {404, false, true}, {302, false, true},
  };
  with_client([&](FastClient& client) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(row.status) + (row.marker ? " with" : " without") + " marker");
      // Hits would otherwise add up over the rows: the second row would read 4 instead of 2.
      service->reset();
      service->script({{"route", "probe_path"},
                       {"status", row.status},
                       {"marker", row.marker},
                       {"body", json{{"mode", false}}}});
      // The script covers one attempt, so a retried row ends with the service's own 200. A 404
      // with the marker gives one hit and stays 404; a 404 without it gives two hits and 200.
      http::Request request = client.request(path::probe_path, http::GET, false);
      EXPECT_EQ(service->hits("probe_path"), row.retried ? 2 : 1);
      EXPECT_EQ(request.status(), row.retried ? 200 : row.status);
    }
  });
}

TEST_F(RequestCore, NotFoundWithAndWithoutRaising) {
  with_client([](FastClient& client) {
    // Neither call below retries a marked 404, so two answers are enough for the two calls.
    service->script({{"route", "text_path"}, {"status", 404}, {"body", "gone"}, {"times", 2}});
    http::Request returned = client.request(path::text_path, http::GET, false);
    EXPECT_EQ(returned.status(), 404);
    try {
      client.request(path::text_path, http::GET, true);
      // Reached only when nothing was thrown; it records a failure without throwing, so the catch
      // below cannot hide it.
      ADD_FAILURE() << "a 404 raises";
    } catch (const vimo::http::StatusError& error) {
      EXPECT_EQ(error.code(), 404);
      EXPECT_NE(std::string(error.what()).find(client.url(path::text_path)), std::string::npos);
    }
  });
}

TEST_F(RequestCore, StatusHandlersRunOncePerHandledError) {
  with_client([](FastClient& client) {
    std::vector<std::string> called;
    // A handler is an addition to the error, not a replacement: fetch_text still raises after it
    // has run.
    client.status_handlers[404] = [&](const std::string& url) { called.push_back(url); };
    service->script({{"route", "text_path"}, {"status", 404}, {"body", "gone"}});
    EXPECT_THROW(client.fetch_text(), vimo::http::StatusError);
    EXPECT_EQ(called, (std::vector<std::string>{client.url(path::text_path)}));
  });
}

TEST_F(RequestCore, RedirectsAreNotFollowed) {
  with_client([](FastClient& client) {
    // The location leads to a route of the same service, so a followed redirect would be counted
    // as a hit on probe_path.
    service->script({{"route", "text_path"},
                     {"status", 302},
                     {"location", client.url(path::probe_path)},
                     {"body", ""}});
    try {
      client.fetch_text();
      ADD_FAILURE() << "a 302 raises";
    } catch (const vimo::http::StatusError& error) {
      EXPECT_EQ(error.code(), 302);
    }
    EXPECT_EQ(service->hits("text_path"), 1);
    EXPECT_EQ(service->hits("probe_path"), 0);
  });
}

TEST_F(RequestCore, TimeoutsAreRetriedAfterAWaitAsEveryFailure) {
  with_client([](FastClient& client) {
    // The scripted delay of 3 outlasts this one second, so the first attempt times out; the second
    // meets no script and succeeds.
    client.configuration.timeout = sched::duration_seconds(1);
    service->script({{"route", "probe_path"}, {"delay", 3}, {"body", json{{"mode", false}}}});
    client.request(path::probe_path, http::GET, true);
    EXPECT_EQ(service->hits("probe_path"), 2);
    EXPECT_EQ(client.waits, (std::vector<double>{2.2})) << "a timeout waits like any failure";
  });
}

TEST_F(RequestCore, RetriesEndAfterTheTotalLimitWithTheTransportError) {
  // The reason is a piece of the expected message. An empty one matches any text, because find("")
  // returns 0.
  struct Row {
    json script;
    std::string reason;
  };
  const std::vector<Row> rows = {
      {{{"status", 503}}, "status 503"},
      {{{"marker", false}}, "without the service's marker"},
      {{{"close", true}}, ""},
      {{{"delay", 3}}, ""},
  };
  with_client([&](FastClient& client) {
    // Both limits are kept short so that a row lasts seconds; the one-second timeout leaves room
    // for a second attempt even when every answer is delayed.
    client.retry_limit = sched::duration_seconds(2);
    client.configuration.timeout = sched::duration_seconds(1);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.script.dump());
      service->reset();
      json script = row.script;
      script["route"] = "text_path";
      // Zero times keeps the answer standing for every attempt, so the request can end only
      // through the limit. It must be taken down again at the end of the row.
      script["times"] = 0;
      service->script(script);
      // The client is shared by the rows and resetting the service does not clear its waits, which
      // would spoil the count below.
      client.waits.clear();
      auto const started = std::chrono::steady_clock::now();
      try {
        client.fetch_text();
        ADD_FAILURE() << "a service that keeps failing is given up";
      } catch (const TransportError& error) {
        EXPECT_NE(std::string(error.what()).find(row.reason), std::string::npos) << error.what();
      }
      EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
      EXPECT_GE(service->hits("text_path"), 2);
      // Three attempts have two waits between them. Adding one here, not subtracting it from the
      // hits, avoids unsigned wrap-around if there were none.
      EXPECT_EQ(client.waits.size() + 1, static_cast<std::size_t>(service->hits("text_path")))
          << "one wait between every two attempts";
      service->control_delete("/script");
    }
  });
}

TEST_F(RequestCore, LostConnectionsAreRetriedWithBackoff) {
  with_client([](FastClient& client) {
    service->script({{"route", "text_path"}, {"close", true}});
    // A body cut off by the connection is a transport failure and is retried, unlike a complete
    // body that is malformed, which reaches the reader.
    service->script({{"route", "text_path"}, {"truncate", true}, {"body", "{\"value\":"}});
    service->script({{"route", "text_path"}, {"body", json{{"value", "whole"}}}});
    EXPECT_EQ(client.fetch_text().value, "whole");
    EXPECT_EQ(service->hits("text_path"), 3);
    EXPECT_EQ(client.waits, (std::vector<double>{2.2, 4.4}));
  });
}

TEST_F(RequestCore, GarbageAnswersRaiseTheReadersError) {
  const std::vector<std::string> answers = {"", "not json", "{\"value\": \"cut", "[1, 2"};
  with_client([&](FastClient& client) {
    for (const std::string& answer : answers) {
      SCOPED_TRACE(answer);
      // Each answer is scripted once. Were a reader's error retried, the second attempt would get
      // the service's own answer and nothing would be thrown.
      service->script({{"route", "text_path"}, {"body", answer}});
      EXPECT_THROW(client.fetch_text(), vimo::serialization::Error);
    }
    service->script({{"route", "text_path"}, {"body", json{{"other", 1}}}});
    EXPECT_THROW(client.fetch_text(), vimo::serialization::MissingKeyError);
  });
}

TEST_F(RequestCore, WaitsGrowToACapAndNeverFallBelowASecond) {
  std::vector<double> waits;
  // The delay is two to the power of the attempt, held at 32 from the fifth attempt on.
  for (int attempt = 1; attempt <= 8; ++attempt)
    waits.push_back(Client::retry_delay_seconds(attempt, 100));
  EXPECT_EQ(waits, (std::vector<double>{2, 4, 8, 16, 32, 32, 32, 32}));
  // The second argument is a percentage: attempt 3 gives 8 seconds, and 120 percent of that is
  // 9.6.
  EXPECT_DOUBLE_EQ(Client::retry_delay_seconds(3, 120), 9.6);
  EXPECT_DOUBLE_EQ(Client::retry_delay_seconds(0, 100), 1.0);
}

TEST_F(RequestCore, ARetryingRequestEndsWithItsCoroutine) {
  http::testing::run_coroutine([] {
    service->reset();
    service->script({{"route", "text_path"}, {"status", 503}, {"times", 0}});
    Client client("http", "127.0.0.1", static_cast<std::uint16_t>(service->api_port()));
    bool ended_by_error = false;
    // The thread refers to client and ended_by_error on this stack, so it has to be ended before
    // they go out of scope.
    sched::Thread worker(
        "retrying",
        [&] {
          try {
            client.fetch_text();
          } catch (const vimo::Exception&) {
            ended_by_error = true;
          }
        },
        false);
    // Polling ends as soon as a second hit proves that the worker is inside its retries; the
    // deadline only bounds a broken run.
    const auto give_up = sched::Clock::now() + vimo::testing::stretched(std::chrono::seconds(60));
    while (service->hits("text_path") < 2 && sched::Clock::now() < give_up)
      sched::sleep(std::chrono::milliseconds(50));
    // Not fatal, so the worker is still terminated below when the deadline has passed.
    EXPECT_GE(service->hits("text_path"), 2) << "the request was not tried again";
    worker.terminate_now();
    // Ending the thread must not look like a failed request to the code that made it.
    EXPECT_FALSE(ended_by_error);
    service->control_delete("/script");
  });
}

TEST_F(RequestCore, PermanentTransportFailuresRaiseAtOnce) {
  std::string const keys = TOLVANE_SERVICE_KEYS_DIR;
  http::testing::TestServer tls(keys + "/service.crt", keys + "/service.key");
  http::testing::run_coroutine([&] {
    Client client("https", "127.0.0.1", static_cast<std::uint16_t>(tls.port()));
    // The same failed connection comes out in two ways: fetch_text raises, while probe answers
    // with mode false.
    EXPECT_THROW(client.fetch_text(), TransportError);
    EXPECT_FALSE(client.probe().mode);
  });
}

TEST_F(RequestCore, ProbeNeverRetries) {
  with_client([](FastClient& client) {
    ProbeResult up = client.probe();
    EXPECT_TRUE(up.mode);
    service->script({{"route", "probe_path"}, {"status", 503}});
    EXPECT_FALSE(client.probe().mode);
    // The body claims mode true, but without the marker it is not believed.
    service->script({{"route", "probe_path"}, {"marker", false}, {"body", json{{"mode", true}}}});
    EXPECT_FALSE(client.probe().mode);
    EXPECT_EQ(service->hits("probe_path"), 3);
    EXPECT_TRUE(client.waits.empty());
  });
}

TEST(ClientAddress, SchemesHostsAndPorts) {
  struct Row {
    const char* url;
    const char* base;
  };
  // A missing scheme becomes https and its port 443, the port is always spelled out, and a
  // trailing slash is dropped. Plain http is accepted here for loopback hosts.
  const std::vector<Row> good = {
      {"api.example.org", "https://api.example.org:443"},
      {"https://api.example.org:8443", "https://api.example.org:8443"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"http://localhost:1", "http://localhost:1"},
      {"http://[::1]:9", "http://[::1]:9"},
  };
  for (const Row& row : good) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(Client(row.url).base_url, row.base);
  }
  // Refused are plain http to other hosts, another scheme, ports above 65535 (including one too
  // large for 32 bits), a space, a path and an empty address.
  const std::vector<const char*> bad = {
      "http://api.example.org",   "http://10.0.0.1:80", "ftp://127.0.0.1",   "https://host:65536",
      "https://host:99999999999", "https://ho st",      "https://host/path", "",
  };
  for (const char* url : bad) {
    SCOPED_TRACE(url);
    EXPECT_THROW(Client{std::string(url)}, vimo::Error);
  }
}

TEST(ClientAddress, RequestTimeoutFromTheEnvironment) {
  // The variable is read when a client is constructed, so every check builds a new one, and a
  // value inherited from the shell must go first.
  vimo::os::unsetenv("SERVER_REQUEST_TIMEOUT");
  EXPECT_EQ(Client("localhost").configuration.timeout, sched::duration_seconds(30));
  vimo::os::setenv("SERVER_REQUEST_TIMEOUT", "5", true);
  EXPECT_EQ(Client("localhost").configuration.timeout, sched::duration_seconds(5));
  // The whole text has to be a positive number: "5s" is refused, not read as 5.
  for (const char* bad : {"five", "0", "-3", "5s"}) {
    vimo::os::setenv("SERVER_REQUEST_TIMEOUT", bad, true);
    EXPECT_THROW(Client("localhost"), vimo::Error) << bad;
  }
  // The environment belongs to the process; a bad value left here would make clients built by
  // later tests throw.
  vimo::os::unsetenv("SERVER_REQUEST_TIMEOUT");
}

TEST(ClientAddress, RetryLimitFromTheEnvironment) {
  vimo::os::unsetenv("SERVER_RETRY_SECONDS");
  EXPECT_EQ(Client("localhost").retry_limit, sched::duration_seconds(300));
  vimo::os::setenv("SERVER_RETRY_SECONDS", "7", true);
  EXPECT_EQ(Client("localhost").retry_limit, sched::duration_seconds(7));
  // A limit of zero is an error too, not a way to turn retries off.
  for (const char* bad : {"seven", "0", "-1"}) {
    vimo::os::setenv("SERVER_RETRY_SECONDS", bad, true);
    EXPECT_THROW(Client("localhost"), vimo::Error) << bad;
  }
  vimo::os::unsetenv("SERVER_RETRY_SECONDS");
}
