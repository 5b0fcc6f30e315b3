#pragma once
// engine/reports/: event records, problem reports, the log file and the
// signal guards.
//
// The event reporter: every event of the notification queue as one JSON
// record, posted to the configured event collector.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/any.hpp>

#include "engine/reports/notification_queue.hh"
#include "http/settings/proxy.hh"
#include "vimo/json/json.hh"

namespace engine {

/// EventCollector is where records go: host and port from the environment
/// (texts::env_events_host, texts::env_events_port); https, or http when the
/// host is a loopback address or name.
struct EventCollector {
  std::string scheme;
  std::string host;
  std::int32_t port = 0;
  /// The URL of `path` on the collector.
  std::string url(const std::string& path) const;
};

/// The endpoint the environment names: the host in `host_variable`, the
/// port in `port_variable` (else `default_port`); none when no host is set
/// (there is no built-in one). Raises ConfigurationError for a malformed
/// port.
boost::optional<EventCollector> configured_collector(const char* host_variable,
                                                     const char* port_variable,
                                                     const char* default_port);
/// The event collector the environment names.
boost::optional<EventCollector> configured_event_collector();

/// EventReporter is an EventSink that turns each event into a record of
/// named properties, adds the common ones (time, client, user, device, user
/// properties, context) and posts it as JSON, one request per event. A
/// failed request (transport error, time limit, a status other than 200)
/// loses that record only: it is logged and the next event goes on. Texts
/// are redacted (engine/problem_report_redaction.hh); no session cookie,
/// password, key or signed URL is sent.
///
/// Engine thread.
class EventReporter : public EventSink {
 public:
  explicit EventReporter(EventCollector collector);
  /// Builds and posts the record of `event` (suspends until the answer).
  void deliver(const Event& event) override;
  void set_proxy(const http::Proxy& proxy) override;

  /// The request path and the record of `event`, without the common
  /// properties; false for a slot that is not reported.
  static bool record(const Event& event, std::string& path, vimo::json::Object& properties);
  /// Adds the common properties to `properties`.
  static void add_common(vimo::json::Object& properties);

  const EventCollector collector;

 private:
  void send(const std::string& path, const vimo::json::Object& properties);
  boost::optional<http::Proxy> proxy_;
};

/// A reporter for the configured collector, or null when none is set.
std::unique_ptr<EventSink> make_event_reporter();

}  // namespace engine
