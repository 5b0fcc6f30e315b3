#include "engine/reports/event_report.hh"

#include <chrono>

#include "engine/config/configuration.hh"
#include "engine/error.hh"
#include "engine/log_printers.hh"
#include "engine/reports/event_report_texts.hh"
#include "engine/reports/problem_report_redaction.hh"
#include "http/request/request.hh"
#include "sched/duration.hh"
#include "sched/exceptions.hh"
#include "server/records/transaction.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/os/host_address.hh"
#include "vimo/os/platform.hh"

VIMO_LOG_COMPONENT("engine.EventReporter");

namespace engine {

namespace {

// Seconds one record may take.
constexpr std::int64_t send_timeout_seconds = 10;

const char* outcome_word(std::int64_t value) {
  switch (value) {
    case 0:
      return "completed";
    case 1:
      return "failed_transfer";
    case 2:
      return "canceled_by_user";
  }
  return texts::events_placeholder;
}

const char* reason_word(std::int64_t value) {
  switch (value) {
    case 0:
      return "disconnect";
    case 1:
      return texts::events_placeholder;
    case 2:
      return "canceled";
    case 3:
      return "timed_out";
    case 4:
      return "error";
  }
  return texts::events_placeholder;
}

const char* result_word(bool success) {
  return success ? texts::events_result_success : texts::events_result_failure;
}

// Event payloads by position; a missing one reads as empty.
std::string text(const Event& e, std::size_t i) {
  return i < e.texts.size() ? report::redact(e.texts[i]) : std::string();
}
bool flag(const Event& e, std::size_t i) { return i < e.flags.size() && e.flags[i]; }
std::int64_t amount(const Event& e, std::size_t i) {
  return i < e.amounts.size() ? e.amounts[i] : 0;
}
double real(const Event& e, std::size_t i) { return i < e.reals.size() ? e.reals[i] : 0.0; }

vimo::json::Array items(const Event& e) {
  vimo::json::Array array;
  for (const std::string& item : e.items) array.push_back(report::redact(item));
  return array;
}

}  // namespace

std::string EventCollector::url(const std::string& path) const {
  return vimo::format_string("%s://%s:%s%s", scheme, host, port, path);
}

boost::optional<EventCollector> configured_collector(const char* host_variable,
                                                     const char* port_variable,
                                                     const char* default_port) {
  std::string host = vimo::os::getenv(host_variable, "");
  if (host.empty()) return boost::none;
  std::string port = vimo::os::getenv(port_variable, "");
  EventCollector collector;
  collector.host = host;
  collector.port = parse_port(port_variable, port.empty() ? default_port : port);
  collector.scheme = vimo::is_loopback_host(host) ? "http" : "https";
  return collector;
}

boost::optional<EventCollector> configured_event_collector() {
  return configured_collector(texts::env_events_host, texts::env_events_port,
                              texts::default_events_port);
}

std::unique_ptr<EventSink> make_event_reporter() {
  boost::optional<EventCollector> collector = configured_event_collector();
  if (!collector) return nullptr;
  VIMO_LOG(1, "reporting events to %s", collector->url(""));
  return std::make_unique<EventReporter>(*collector);
}

EventReporter::EventReporter(EventCollector collector_) : collector(std::move(collector_)) {
  VIMO_LOG(2, "%s: events go to %s", log_name(*this), collector.url(""));
}

void EventReporter::set_proxy(const http::Proxy& proxy) {
  if (proxy.type == http::Proxy::Type::none)
    proxy_.reset();
  else
    proxy_ = proxy;
}

bool EventReporter::record(const Event& e, std::string& path, vimo::json::Object& p) {
  const std::string transfer = texts::events_transfer_path;
  const std::string account = texts::events_account_path;
  std::string name = event_name(e.slot);
  path = e.slot <= event_slot::link_upload_sizes ? transfer : account;
  if (e.slot >= event_slot::transfer_mark && e.slot <= event_slot::transfer_description)
    p["transaction"] = text(e, 0);
  switch (e.slot) {
    case event_slot::transfer_mark:
      p["flag_e"] = flag(e, 0);
      break;
    case event_slot::peer_attempt:
      p["text_b"] = text(e, 1);
      p["number_a"] = e.number;
      break;
    case event_slot::link_transfer_summary:
    case event_slot::peer_transfer_summary:
      name = "transfer_summary";
      p["login_user"] = text(e, 1);
      if (e.slot == event_slot::peer_transfer_summary) p["text_g"] = text(e, 2);
      p["entry_count"] = amount(e, 0);
      p["size_c"] = amount(e, 1);
      p["text_length"] = e.number;
      p[e.slot == event_slot::link_transfer_summary ? "flag_f" : "flag_c"] = flag(e, 0);
      p["flag_e"] = flag(e, 1);
      p["items"] = items(e);
      p["transfer_kind"] =
          std::string(e.slot == event_slot::link_transfer_summary ? "link" : "peer");
      break;
    case event_slot::transfer_server_result:
      p["server_status"] =
          std::string(server::status_name(static_cast<server::TransactionStatus>(e.number)));
      p["text_d"] = text(e, 1);
      p["flag_e"] = flag(e, 0);
      p["flag_a"] = flag(e, 1);
      break;
    case event_slot::transaction_record:
      break;
    case event_slot::transfer_end:
      p["outcome"] = std::string(outcome_word(amount(e, 0)));
      p["rate_b"] = real(e, 0);
      p["number_a"] = e.number;
      break;
    case event_slot::transfer_end_details:
      p["outcome"] = std::string(outcome_word(amount(e, 0)));
      p["rate_a"] = real(e, 0);
      p["size_a"] = static_cast<std::uint64_t>(amount(e, 1));
      p["reason"] = std::string(reason_word(amount(e, 2)));
      p["text_d"] = text(e, 1);
      p["number_a"] = e.number;
      break;
    case event_slot::transfer_description:
      p["text_f"] = text(e, 1);
      p["text_j"] = text(e, 2);
      p["number_a"] = e.number;
      p["number_b"] = amount(e, 0);
      p["text_a"] = text(e, 3);
      p["text_d"] = text(e, 4);
      break;
    case event_slot::link_upload_sizes:
      p["size_c"] = static_cast<std::uint64_t>(amount(e, 0));
      p["size_e"] = static_cast<std::uint64_t>(amount(e, 1));
      p["size_d"] = static_cast<std::uint64_t>(amount(e, 2));
      break;
    case event_slot::list_entry_added:
    case event_slot::list_entry_removed:
      p["text_k"] = text(e, 0);
      break;
    case event_slot::login_result:
    case event_slot::second_login_result:
    case event_slot::logout_result:
      p["result"] = std::string(result_word(flag(e, 0)));
      p["detail"] = text(e, 0);
      break;
    case event_slot::account_report:
      if (!text(e, 1).empty()) name = vimo::format_string(texts::events_account_format, text(e, 1));
      p["result"] = std::string(result_word(flag(e, 0)));
      p["detail"] = text(e, 0);
      if (flag(e, 1)) p["text_c"] = text(e, 2);
      if (flag(e, 2)) p["text_h"] = text(e, 3);
      break;
    case event_slot::login_completed:
    case event_slot::state_created:
    case event_slot::startup_report:
      break;
    case event_slot::proxy_changed:
      p["status_number"] = std::to_string(e.number);
      break;
    case event_slot::folder_setting:
      p["flag_b"] = flag(e, 0);
      break;
    case event_slot::state_operation_result:
      p["result"] = std::string(result_word(flag(e, 0)));
      p["text_c"] = text(e, 0);
      p["flag_d"] = flag(e, 1);
      p["detail"] = text(e, 1);
      break;
    case event_slot::interface_operation_result:
      p["result"] = std::string(result_word(flag(e, 0)));
      p["text_c"] = text(e, 0);
      p["text_e"] = text(e, 1);
      p["detail"] = text(e, 2);
      break;
    case event_slot::custom_event:
      path = texts::events_custom_path;
      for (const auto& [key, value] : e.properties)
        p[key] =
            report::secret_name(key) ? std::string(report::redacted_mark) : report::redact(value);
      name = text(e, 0);
      p["value"] = text(e, 1);
      break;
    default:
      return false;
  }
  p["event"] = name;
  return true;
}

void EventReporter::add_common(vimo::json::Object& p) {
  vimo::json::Object library{
      {"major", std::int64_t(0)}, {"minor", std::int64_t(9)}, {"revision", std::int64_t(40)}};
  vimo::json::Object context{{"library", library},
                             {"locale", std::string("en")},
                             {"os_version", vimo::os::version_text()}};
  p["context"] = context;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  p["time"] = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  p["client"] = std::string(texts::events_client);
  std::string user = NotificationQueue::user_text();
  std::string device = NotificationQueue::device_id();
  p["user"] = user.empty() ? std::string(texts::events_placeholder) : user;
  p["device"] = device.empty() ? std::string(texts::events_placeholder) : device;
  vimo::json::Object properties;
  for (const auto& [key, value] : NotificationQueue::features())
    if (!report::secret_name(key)) properties[key] = report::redact(value);
  p["user_properties"] = properties;
}

void EventReporter::deliver(const Event& event) {
  std::string path;
  vimo::json::Object properties;
  if (!record(event, path, properties)) {
    VIMO_LOG(3, "event %s is not reported", event.slot);
    return;
  }
  add_common(properties);
  std::string name = boost::any_cast<std::string>(properties["event"]);
  VIMO_LOG(2, "%s: reporting %s", log_name(*this), name);
  try {
    send(path, properties);
  } catch (const sched::Terminate&) {
    throw;
  } catch (const http::CurlError& e) {
    VIMO_WARNING("event %s not reported: %s", name, e.what());
  } catch (...) {
    VIMO_ERROR("event %s not reported: %s", name, vimo::exception_string());
  }
}

void EventReporter::send(const std::string& path, const vimo::json::Object& properties) {
  std::string target = collector.url(path);
  VIMO_LOG(3, "posting to %s", target);
  std::optional<http::Proxy> proxy;
  if (proxy_) proxy = *proxy_;
  http::Request::Configuration configuration(sched::duration_seconds(send_timeout_seconds),
                                             sched::OptionalDuration(), 1, proxy);
  configuration.expected_status = 200;
  configuration.header_add(texts::events_agent_header,
                           vimo::format_string(texts::events_agent_format, texts::events_client,
                                               texts::events_agent_version));
  http::Request request(target, http::POST, texts::events_content_type, configuration);
  vimo::json::write(request, properties, false);
  request.status();
}

std::string log_name(const EventReporter& reporter) { return named_object(reporter); }

}  // namespace engine
