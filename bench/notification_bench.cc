// The notification channel's speed: a burst of pushed notifications of
// mixed kinds from the local service, taken through the client's poll,
// against nlohmann-json parsing the same lines alone (and against the
// client's decoder on the same lines, without the connection); then the
// push-to-poll latency on an idle connection.
//
//   notification_bench [--rounds N] [--count N] [--samples N]
//   notification_bench --kinds      (the decoder per kind, without the service)
//
// Every round runs the three rate figures back to back; the medians are
// printed, with the ratio of the client's rate to nlohmann-json's, and the
// CPU the bench's process (the client) and the local service spent during
// the burst as a share of its time: the side that is busy all along is
// what bounds the client's figure.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../http/tests/test_server.hh"
#include "../server/tests/local_service.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/sync/barrier.hh"
#include "server/client/client.hh"
#include "server/notifications/notification_client.hh"
#include "server/notifications/notification_decoder.hh"
#include "server/notifications/notification_pin.hh"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int rounds = 5;
  int count = 100000;
  int samples = 200;
};

/// The mix of a burst: small presence and status messages, and the larger
/// ones that carry a record (with every member the local service sends) or
/// a payload.
nlohmann::json burst_messages() {
  const std::string device = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  return nlohmann::json::array({
      {{"kind", 217}, {"value", "hello there"}},
      {{"kind", 8},
       {"user_id", "u2"},
       {"status", true},
       {"device_id", device},
       {"device_status", false}},
      {{"kind", 9}, {"user_id", "u3"}, {"detail", "a new name"}},
      {{"kind", 10}, {"user_id", "u4"}},
      {{"kind", 41}, {"transaction_id", "t2"}, {"flag", true}},
      {{"kind", 11},
       {"transaction_id", "t9"},
       {"status", true},
       {"endpoints",
        {{"first_endpoints", {{{"address", "10.0.0.1"}, {"port", 4000}}}},
         {"second_endpoints", {{{"address", "192.0.2.1"}, {"port", 5000}}}}}}},
      {{"kind", 7},
       {"id", "t1"},
       {"sender_id", "u1"},
       {"text_1", "Ada"},
       {"sender_device_id", device},
       {"recipient_id", "u2"},
       {"text_2", "Bob"},
       {"recipient_device_id", "00000000-0000-0000-0000-000000000000"},
       {"text_3", ""},
       {"text_4", "note"},
       {"files", {"a.txt", "b.txt"}},
       {"number_1", 12},
       {"number_2", 2},
       {"real_1", 0.5},
       {"real_2", 1.25},
       {"flag_1", true},
       {"has_extra", false},
       {"peer_endpoint", {{"user_id", "u2"}, {"device_id", device}}},
       {"status", 7},
       {"flag_2", false},
       {"flag_3", false}},
      {{"kind", 42}, {"devices", nlohmann::json::array()}, {"account", {{"text_a", "x"}}}},
  });
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  std::size_t index = static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/// CPU seconds (user and system) of this process.
double own_cpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// CPU seconds (user and system) of another process, from /proc.
double process_cpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  double ticks = 0;
  // utime and stime are the 12th and 13th fields after the name.
  for (int i = 0; i < 13 && fields >> field; ++i)
    if (i >= 11) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Bench {
  explicit Bench(const Options& options) : options(options) {
    service.start();
    messages = burst_messages();
    for (int i = 0; i < options.count; ++i) {
      lines.push_back(messages[static_cast<std::size_t>(i) % messages.size()].dump() + "\n");
    }
  }

  /// Runs `body` with a connected client in a coroutine of a fresh
  /// scheduler.
  template <class Body>
  void with_connected_client(Body body) {
    http::testing::run_coroutine([&] {
      server::Client api("http", "127.0.0.1", static_cast<std::uint16_t>(service.api_port()));
      const std::string login = "bench" + std::to_string(++accounts) + "@example.org";
      api.create_account(login, "Bench", "bench password", boost::none);
      server::Session session =
          api.login(login, "bench password", vimo::UUID::random(), boost::none, boost::none,
                    boost::none, boost::none, boost::none);
      sched::Barrier connected("bench connected");
      server::NotificationClient client(
          "127.0.0.1", static_cast<std::uint16_t>(service.notify_port()),
          [&](const server::NotificationClient::Status& status) {
            if (status.connected) connected.open();
          },
          {}, server::notification_pin(), std::chrono::milliseconds(100));
      client.connect(session.self.id, session.device.id, api.session_cookie());
      sched::wait(connected);
      body(client, session.self.id);
      client.disconnect();
    });
  }

  /// The client's rate on a burst: notifications handed out per second,
  /// from the first to the last (the request and the service's preparing
  /// left out), and from the request on.
  struct Rates {
    double steady;
    double from_request;
    /// CPU seconds per second of the burst: the bench's process, the
    /// service's.
    double client_busy;
    double service_busy;
  };
  Rates client_burst() {
    Rates rates{0, 0, 0, 0};
    with_connected_client([&](server::NotificationClient& client, const std::string& user) {
      Clock::time_point requested = Clock::now();
      sched::Thread pusher("burst", [&] {
        service.control_post("/notify/burst",
                             {{"user_id", user}, {"messages", messages}, {"count", options.count}});
      });
      if (!client.poll()) std::abort();
      Clock::time_point first = Clock::now();
      const double client_cpu = own_cpu();
      const double service_cpu = process_cpu(service.pid());
      for (int i = 1; i < options.count; ++i) {
        std::unique_ptr<server::Notification> notification = client.poll();
        if (!notification) std::abort();
      }
      const double burst = seconds_since(first);
      rates.steady = (options.count - 1) / burst;
      rates.client_busy = (own_cpu() - client_cpu) / burst;
      rates.service_busy = (process_cpu(service.pid()) - service_cpu) / burst;
      rates.from_request = options.count / seconds_since(requested);
      sched::wait(pusher);
    });
    return rates;
  }

  double nlohmann_lines() {
    Clock::time_point start = Clock::now();
    std::size_t members = 0;
    for (const std::string& line : lines) members += nlohmann::json::parse(line).size();
    double seconds = seconds_since(start);
    if (members == 0) std::abort();
    return seconds;
  }

  double decoder_lines() {
    Clock::time_point start = Clock::now();
    for (const std::string& line : lines) {
      if (!server::decode_notification(line)) std::abort();
    }
    return seconds_since(start);
  }

  /// Microseconds from the service's write to the client's poll, one
  /// message at a time on an otherwise idle connection.
  std::vector<double> latencies() {
    std::vector<double> micros;
    with_connected_client([&](server::NotificationClient& client, const std::string& user) {
      for (int i = 0; i < options.samples; ++i) {
        sched::sleep(std::chrono::milliseconds(20));
        sched::Thread pusher("push", [&] {
          service.control_post(
              "/notify/push",
              {{"user_id", user}, {"message", {{"kind", 217}, {"value", ""}}}, {"stamp", "value"}});
        });
        std::unique_ptr<server::Notification> notification = client.poll();
        const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        const auto& text = dynamic_cast<server::TextNotification&>(*notification);
        micros.push_back(static_cast<double>(now - std::stoll(text.value)) / 1000.0);
        sched::wait(pusher);
      }
    });
    return micros;
  }

  Options options;
  server::testing::LocalService service;
  nlohmann::json messages;
  std::vector<std::string> lines;
  int accounts = 0;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) {
      options.rounds = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--count") == 0) {
      options.count = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--samples") == 0) {
      options.samples = std::atoi(argv[i + 1]);
    } else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--count N] [--samples N]\n", argv[0]);
      std::exit(2);
    }
  }
  if (options.rounds < 1 || options.count < 1 || options.samples < 1) {
    std::fprintf(stderr, "rounds, count and samples must be positive\n");
    std::exit(2);
  }
  return options;
}

}  // namespace

/// The decoder's rate per kind of the mix, to show which kind costs.
void decoder_per_kind() {
  for (const nlohmann::json& message : burst_messages()) {
    const std::string line = message.dump() + "\n";
    const int count = 20000;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
      if (!server::decode_notification(line)) std::abort();
    }
    double decoded = count / seconds_since(start);
    start = Clock::now();
    for (int i = 0; i < count; ++i) {
      if (nlohmann::json::parse(line).empty()) std::abort();
    }
    double parsed = count / seconds_since(start);
    std::printf("  kind %4d: decoder %8.0f/s, nlohmann-json %8.0f/s (%zu bytes)\n",
                message["kind"].get<int>(), decoded, parsed, line.size());
  }
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--kinds") == 0) {
    decoder_per_kind();
    return 0;
  }
  Options options = parse(argc, argv);
  Bench bench(options);
  std::vector<double> client, from_request, nlohmann, decoder, ratios, client_busy, service_busy;
  for (int round = 0; round < options.rounds; ++round) {
    Bench::Rates c = bench.client_burst();
    double n = bench.nlohmann_lines();
    double d = bench.decoder_lines();
    client.push_back(c.steady);
    from_request.push_back(c.from_request);
    nlohmann.push_back(options.count / n);
    decoder.push_back(options.count / d);
    ratios.push_back(client.back() / nlohmann.back());
    client_busy.push_back(c.client_busy);
    service_busy.push_back(c.service_busy);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 0) load[0] = -1;
    std::printf(
        "round %d: client %.0f/s (%.0f/s from the request), nlohmann-json %.0f/s, "
        "decoder alone %.0f/s; busy during the burst: client %.0f %%, service %.0f %%; "
        "load %.1f\n",
        round + 1, client.back(), from_request.back(), nlohmann.back(), decoder.back(),
        100 * c.client_busy, 100 * c.service_busy, load[0]);
  }
  std::printf("burst of %d notifications of %zu kinds, median of %d rounds:\n", options.count,
              bench.messages.size(), options.rounds);
  std::printf("  client (TLS, decode, queue, poll)  %10.0f notifications/s\n", median(client));
  std::printf("  the same from the burst's request  %10.0f notifications/s\n",
              median(from_request));
  std::printf("  nlohmann-json parse, same lines    %10.0f lines/s\n", median(nlohmann));
  std::printf("  client's decoder, same lines       %10.0f lines/s\n", median(decoder));
  std::printf("  client / nlohmann-json             %10.2f x (min %.2f, max %.2f; goal >= 0.8)\n",
              median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
  std::printf("  busy during the burst (CPU s per s) client %.2f, service %.2f\n",
              median(client_busy), median(service_busy));
  std::vector<double> latency = bench.latencies();
  std::printf("push-to-poll latency on an idle connection, %d samples:\n", options.samples);
  std::printf("  median %.0f us, p99 %.0f us, max %.0f us\n", median(latency),
              percentile(latency, 0.99), *std::max_element(latency.begin(), latency.end()));
  return 0;
}
