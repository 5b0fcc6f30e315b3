/*
 * Sends HTTP requests to one service and decides what each answer or failure means. Construction
 * fixes the base URL, the timeout and the retry limit; request() then builds a new http::Request
 * per attempt, lets the body writer fill it, and returns it, throws, or waits and tries again. An
 * answer without the marker header counts as a failed attempt whatever its status. The cookie from
 * set_session() travels in the configuration that requests are built with, and secrets() gathers
 * the session values to mask them in logged answers. probe() makes a single attempt outside the
 * retry loop.
 */
#include "server/client/client.hh"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <ostream>
#include <regex>
#include <sstream>

#include <boost/algorithm/string/predicate.hpp>

#include "http/errors.hh"
#include "http/request/masking.hh"
#include "sched/core/wait.hh"
#include "server/client/bodies.hh"
#include "server/client/response_reader.hh"
#include "server/errors.hh"
#include "server/limits.hh"
#include "server/wire_names.hh"
#include "vimo/core/backtrace.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/log.hh"
#include "vimo/core/log/verbatim.hh"
#include "vimo/http/status_error.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/os/host_address.hh"

VIMO_LOG_COMPONENT("server.Client");

namespace server {

namespace {

// These variables are read while a Client is constructed, so a later change of the environment
// does not affect an existing client.
constexpr char user_agent_variable[] = "SERVER_USER_AGENT";
constexpr char timeout_variable[] = "SERVER_REQUEST_TIMEOUT";
constexpr char retry_variable[] = "SERVER_RETRY_SECONDS";
constexpr char https_scheme[] = "https";
constexpr char http_scheme[] = "http";
constexpr char redirect_header[] = "Location";
constexpr char absent_placeholder[] = "(none)";

/// Whether `host` names this machine's loopback interface.
bool loopback_host(const std::string& host) { return vimo::is_loopback_host(host); }

// The scheme is compared exactly, so "HTTPS" is refused like an unknown one. Plain http passes
// only for a loopback host, where traffic stays on the machine.
std::string checked_protocol(const std::string& protocol, const std::string& host) {
  if (protocol == https_scheme) return protocol;
  if (protocol == http_scheme) {
    if (loopback_host(host)) return protocol;
    throw vimo::Error(vimo::format_string(
        "plain http is only for the loopback host, not for %s: use https", host));
  }
  throw vimo::Error(vimo::format_string("the service cannot be reached over \"%s\"", protocol));
}

std::tuple<std::string, std::string, std::uint16_t> parse_url(const std::string& url) {
  static const std::regex pattern(
      R"(^(?:([A-Za-z][A-Za-z0-9+.-]*)://)?([^:/?#\[\]\s]+|\[[0-9A-Fa-f:.]+\])(?::([0-9]+))?/?$)");
  std::smatch match;
  if (!std::regex_match(url, match, pattern))
    throw vimo::Error(vimo::format_string("not a service address: \"%s\"", url));
  std::string protocol =
      match[1].matched ? match[1].str() : std::string(wire::text::default_scheme);
  std::uint16_t port = limits::default_port;
  if (match[3].matched) {
    std::string const digits = match[3].str();
    // More than five digits are not converted, which keeps stoul() from overflowing; 65536 stands
    // in for them, one above the largest port, and fails the check below.
    unsigned long value = digits.size() <= 5 ? std::stoul(digits) : 65536;
    if (value > std::numeric_limits<std::uint16_t>::max())
      throw vimo::Error(vimo::format_string("not a port number: \"%s\"", digits));
    port = static_cast<std::uint16_t>(value);
  }
  return {protocol, match[2].str(), port};
}

std::string make_base_url(const std::string& protocol, const std::string& host,
                          std::uint16_t port) {
  return protocol + "://" + host + ":" + std::to_string(port);
}

/// Whole seconds from the environment variable `name`, `fallback` when it
/// is unset; anything but a positive number raises vimo::Error.
sched::Duration seconds_setting(const char* name, std::int32_t fallback) {
  std::string const text = vimo::os::getenv(name, "");
  // A variable set to an empty text counts as unset.
  if (text.empty()) return sched::duration_seconds(fallback);
  std::size_t used = 0;
  long seconds = 0;
  try {
    seconds = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The whole text must be a number: for "10s" stol() uses 2 of 3 characters. A failed conversion
  // leaves `used` at 0, which cannot equal the size of a non-empty text. The upper bound keeps the
  // cast to int32_t exact.
  if (used != text.size() || seconds < 1 || seconds > std::numeric_limits<std::int32_t>::max())
    throw vimo::Error(vimo::format_string("%s is not a number of seconds: \"%s\"", name, text));
  return sched::duration_seconds(static_cast<std::int32_t>(seconds));
}

sched::Duration request_timeout() {
  return seconds_setting(timeout_variable, limits::default_request_timeout_seconds);
}

http::Request::Configuration initial_configuration() {
  http::Request::Configuration configuration(request_timeout());
  configuration.version = 0;
  // Every answer of the service is read whole.
  configuration.whole_response = true;
  return configuration;
}

bool retried_status(int status) {
  for (int retried : wire::status::retried)
    if (status == retried) return true;
  return false;
}

// Reading the body can fail in its own right; a CurlError becomes placeholder text, so
// handle_error() still gets to report the status.
std::string response_text(http::Request& request) {
  try {
    return request.response().string();
  } catch (const http::CurlError& error) {
    return std::string("(unreadable: ") + error.what() + ")";
  }
}

unsigned current_seconds() { return static_cast<unsigned>(std::time(nullptr)); }

}  // namespace

Client::Client(const std::string& protocol, const std::string& host, std::uint16_t port)
    : Client(std::make_tuple(protocol, host, port)) {
  this->random.seed(current_seconds());
}

// Members are initialised in the order the class declares them, not the order of this list. Two
// things depend on it: checked_protocol() must read the host before it is moved out of `address`,
// and `base_url` is joined from the members `protocol`, `host` and `port`, which must be set by
// then.
Client::Client(std::tuple<std::string, std::string, std::uint16_t> address)
    : protocol(checked_protocol(std::get<0>(address), std::get<1>(address))),
      host(std::move(std::get<1>(address))),
      port(std::get<2>(address)),
      base_url(make_base_url(protocol, host, port)),
      curl_share(vimo::os::getenv(user_agent_variable, wire::text::default_user_agent)),
      configuration(initial_configuration()),
      retry_limit(seconds_setting(retry_variable, limits::default_retry_seconds)),
      random(std::mt19937::default_seed) {
  VIMO_LOG(2, "%s: service at %s", *this, this->base_url);
  this->random.seed(current_seconds());
}

Client::Client(const std::string& url) : Client(parse_url(url)) {}

Client::~Client() = default;

void Client::print(std::ostream& out) const {
  // The session's login is not shown: log lines never carry it.
  out << "Client(" << this->host << ":" << this->port
      << (this->logged_in ? ", signed in" : ", signed out") << ")";
}

// `path` must bring its own leading slash, since the base URL ends with the port.
std::string Client::url(const std::string& path) const { return this->base_url + path; }

void Client::apply_curl_settings(http::Request& request) const { this->curl_share.apply(request); }

http::Request make_request(const Client& client, const std::string& url, http::Method method,
                           const http::Request::Configuration& configuration) {
  http::Request request(url, method, configuration);
  client.apply_curl_settings(request);
  return request;
}

http::Request Client::make_attempt(const std::string& url, http::Method method,
                                   const std::string& content_type) const {
  if (content_type.empty()) return make_request(*this, url, method, this->configuration);
  http::Request request(url, method, content_type, this->configuration);
  this->apply_curl_settings(request);
  return request;
}

bool Client::permanent(const http::CurlError& error) {
  if (dynamic_cast<const http::TooLargeError*>(&error)) return true;
  // The proxy turned the credentials away: the same ones fail again.
  if (dynamic_cast<const http::ProxyAuthError*>(&error)) return true;
  // Failures that come from the URL, the certificates or the curl build, which the same request
  // would meet again. CURLE_COULDNT_CONNECT, for one, is not listed and stays open to a retry.
  static const CURLcode codes[] = {
      CURLE_UNSUPPORTED_PROTOCOL,     CURLE_URL_MALFORMAT,   CURLE_PEER_FAILED_VERIFICATION,
      CURLE_SSL_CACERT_BADFILE,       CURLE_SSL_CERTPROBLEM, CURLE_SSL_ISSUER_ERROR,
      CURLE_SSL_PINNEDPUBKEYNOTMATCH, CURLE_SSL_CRL_BADFILE, CURLE_NOT_BUILT_IN,
      CURLE_BAD_FUNCTION_ARGUMENT,
  };
  return std::find(std::begin(codes), std::end(codes), error.code()) != std::end(codes);
}

// Tries until an answer settles the matter or the retry limit passes. The tests run in a fixed
// order: marker, 200, `handled`, retried statuses, `raise_on_error`. A status in `handled` is
// therefore returned even if it is also a retried one, while `raise_on_error` set to false does
// not prevent retries, which can still end in a TransportError.
http::Request Client::request(const std::string& path, http::Method method, const Query& query,
                              const boost::optional<BodyWriter>& body_writer,
                              const boost::optional<std::string>& content_type, bool raise_on_error,
                              const std::vector<int>& handled) {
  // Counts the waits so far; wait_before_retry() increments it by reference, so the attempts made
  // are attempt + 1.
  int attempt = 0;
  auto const started = std::chrono::steady_clock::now();
  // What went wrong with the last attempt, for the error that ends the retries.
  std::string failure;
  std::string const address = this->url(path);
  // Parameters of the path may name users: log lines show its pattern.
  std::string const shown = loggable_path(path);
  // A given type wins; otherwise any body is declared as JSON, so a text_body() holding something
  // else needs its type passed in. Empty means no content type to make_attempt().
  std::string const type = content_type  ? *content_type
                           : body_writer ? wire::content_type::json
                                         : std::string();
  for (;;) {
    try {
      // Built anew each time round, so the body writer runs once per attempt and must be able to
      // write the same body again.
      http::Request request = this->make_attempt(address, method, type);
      if (!query.empty()) request.query_string(query);
      if (body_writer) (*body_writer)(request);
      int const status = request.status();
      bool const marked = has_marker_header(request);
      if (!marked) {
        failure = vimo::format_string("answer %s without the service's marker", status);
        VIMO_WARNING("%s: answer %s to %s without the service's marker, retrying", *this, status,
                     shown);
      } else if (status == 200) {
        return request;
      } else if (std::find(handled.begin(), handled.end(), status) != handled.end()) {
        return request;
      } else if (retried_status(status)) {
        failure = vimo::format_string("status %s", status);
        VIMO_WARNING("%s: status %s for %s, retrying", *this, status, shown);
      } else if (!raise_on_error) {
        return request;
      } else {
        VIMO_ERROR("%s: status %s", *this, status);
        if (status == wire::status::redirect) {
          auto const location = request.response_headers().find(redirect_header);
          if (location != request.response_headers().end())
            VIMO_WARNING("%s: redirected to %s, not followed", *this, location->second);
          else
            VIMO_WARNING("%s: redirected without a target", *this);
        }
        this->handle_error(request);
        return request;
      }
    } catch (const http::TimeoutError& error) {
      failure = error.error();
      VIMO_WARNING("%s: %s timed out, retrying", *this, shown);
    } catch (const http::ResolveError& error) {
      failure = error.error();
      VIMO_WARNING("%s: cannot resolve the host of %s, retrying", *this, shown);
    } catch (const http::TooLargeError& error) {
      // Caught ahead of CurlError so that the caller gets an AnswerTooLargeError with the limit,
      // not the general TransportError. Like the log lines, the errors raised here carry the
      // path's pattern.
      VIMO_ERROR("%s: %s failed for good: %s", *this, shown, error.error());
      AnswerTooLargeError raised(this->base_url + shown, error.limit());
      raised.inner_exception(std::make_unique<vimo::Exception>(error));
      throw raised;
    } catch (const http::CurlError& error) {
      if (permanent(error)) {
        VIMO_ERROR("%s: %s failed for good: %s", *this, shown, error.error());
        TransportError raised(this->base_url + shown, error.error());
        raised.inner_exception(std::make_unique<vimo::Exception>(error));
        throw raised;
      }
      failure = error.error();
      VIMO_ERROR("%s: %s failed: %s", *this, shown, error.error());
    }
    // Every failed attempt waits before the next one, up to the total limit.
    if (std::chrono::steady_clock::now() - started >= this->retry_limit) {
      // The limit is tested only after a failed attempt, so it bounds when a new wait may begin,
      // not the total time. With a limit of 60 seconds, a failure at 59 still leads to one more
      // wait and one more attempt.
      VIMO_ERROR("%s: %s given up after %s attempts: %s", *this, shown, attempt + 1, failure);
      throw TransportError(this->base_url + shown, failure);
    }
    this->wait_before_retry(attempt);
  }
}

http::Request Client::request(const std::string& path, http::Method method, bool raise_on_error) {
  return this->request(path, method, Query(), boost::none, boost::none, raise_on_error);
}

http::Request Client::request(const std::string& path, http::Method method,
                              const BodyWriter& body_writer, bool raise_on_error,
                              const std::vector<int>& handled) {
  boost::optional<BodyWriter> writer(body_writer);
  return this->request(path, method, Query(), writer, boost::none, raise_on_error, handled);
}

void Client::handle_error(http::Request& request) {
  int const status = request.status();
  // Runs on every way out, the return for 200 and the throw below included, so a handler
  // registered for the status is called after the logging and before the caller sees the
  // exception.
  vimo::SafeFinally notify([this, status, &request] {
    auto const handler = this->status_handlers.find(status);
    if (handler != this->status_handlers.end()) handler->second(request.url());
  });
  if (status == 200) return;
  std::string const body = response_text(request);
  // Masking has to come before loggable_body(), which cuts and escapes the text: a secret cut in
  // two or escaped would no longer match.
  VIMO_ERROR("%s: status %s, answer: %s", *this, status, loggable_body(this->masked(body)));
  VIMO_ERROR("%s: at %s", *this, vimo::log::verbatim(vimo::capture_backtrace()));
  std::string const& url = request.url();
  std::string const path = url.compare(0, this->base_url.size(), this->base_url) == 0
                               ? url.substr(this->base_url.size())
                               : url;
  throw vimo::http::StatusError(status, vimo::format_string("status %s for %s", status,
                                                            this->base_url + loggable_path(path)));
}

// Exponential growth times a random factor, with a lower bound; the exponent stops growing at the
// cap, so late waits stay bounded. If the base were 2 and the jitter 0.5, attempt 3 would give 8 *
// 0.5 = 4 seconds, or the minimum if that is larger.
double Client::retry_delay_seconds(int attempt, int draw) {
  double const jitter = draw / limits::retry_jitter_divisor;
  int const exponent = std::min(attempt, limits::retry_growth_cap_exponent);
  double const growth = std::pow(limits::retry_growth_base, exponent);
  return std::max(limits::retry_min_seconds, growth * jitter);
}

void Client::wait_before_retry(int& attempt) {
  // Incremented before the delay is computed, so the first wait already uses exponent 1, or the
  // cap if that is lower.
  ++attempt;
  std::uniform_int_distribution<int> draw(limits::retry_jitter_low, limits::retry_jitter_high);
  double const seconds = retry_delay_seconds(attempt, draw(this->random));
  auto const delay =
      std::chrono::duration_cast<sched::Duration>(std::chrono::duration<double>(seconds));
  VIMO_LOG(2, "%s: attempt %s, waiting %s", *this, attempt, sched::duration_string(delay));
  sched::sleep(delay);
}

void Client::set_session(const std::string& value) {
  // Goes into the configuration copied or passed to later requests, not into `curl_share`, so
  // cookies() and session_cookie() do not read it from here. An earlier session value is replaced.
  this->configuration.cookies[wire::cookie::session_cookie_name] = value;
  VIMO_LOG(2, "%s: session set", *this);
}

std::unordered_map<std::string, std::string> Client::cookies() const {
  return this->curl_share.cookies();
}

std::string Client::session_cookie() const {
  auto const held = this->cookies();
  auto const found = held.find(wire::cookie::session_cookie_name);
  return found == held.end() ? std::string() : found->second;
}

// The session cookie can sit in two places with different values, the one given to set_session()
// and the one held by `curl_share`, so both are listed.
std::vector<std::string> Client::secrets() const {
  std::vector<std::string> hidden;
  for (const std::string* text : {&this->session_identity, &this->session_detail})
    if (!text->empty()) hidden.push_back(*text);
  auto const cookie = this->configuration.cookies.find(wire::cookie::session_cookie_name);
  if (cookie != this->configuration.cookies.end()) hidden.push_back(cookie->second);
  try {
    // An exception from this lookup is dropped, since otherwise it would leave handle_error() in
    // place of the StatusError.
    std::string held = this->session_cookie();
    if (!held.empty()) hidden.push_back(held);
  } catch (const vimo::Exception&) {
  }
  return hidden;
}

std::string Client::masked(const std::string& text) const {
  return http::mask_secrets(text, this->secrets());
}

// Makes one attempt and turns curl failures into a ProbeResult with a reason instead of throwing.
// The marker is checked before the status, so a 200 from some other server does not count as
// success. The timeout and resolve handlers must stay ahead of the general CurlError one to keep
// their own wording.
ProbeResult Client::probe() {
  try {
    http::Request request =
        make_request(*this, this->url(wire::path::probe_path), http::GET, this->configuration);
    int const status = request.status();
    if (!has_marker_header(request)) return ProbeResult(false, "not the service's answer");
    if (status == 200) {
      ResponseReader reader(wire::path::probe_path, request, this->secrets());
      return ProbeResult(reader);
    }
    if (retried_status(status)) return ProbeResult(false, "the service is unavailable");
    return ProbeResult(false, vimo::format_string("the service answered %s", status));
  } catch (const http::TimeoutError&) {
    return ProbeResult(false, "the service did not answer in time");
  } catch (const http::ResolveError&) {
    return ProbeResult(false, "the service's host is unknown");
  } catch (const http::CurlError& error) {
    return ProbeResult(false, error.error());
  }
}

void Client::trace_optional_fields(const Descriptor& d1, const Descriptor& d2, const Descriptor& d3,
                                   const Descriptor& d4, const Descriptor& d5) const {
  // An absent descriptor prints as "(none)", which keeps it apart from one that is present but
  // empty.
  auto text = [](const Descriptor& d) { return d ? *d : std::string(absent_placeholder); };
  VIMO_LOG(2, "%s: descriptors %s, %s, %s, %s, %s", *this, text(d1), text(d2), text(d3), text(d4),
           text(d5));
}

// Header names are case-insensitive in HTTP, so the names are compared one by one without regard
// to case. Only the presence of the header counts, not its value.
bool has_marker_header(const http::Request& request) {
  static const std::string name = wire::header::api_marker_header;
  for (auto const& header : request.response_headers())
    if (boost::iequals(header.first, name)) return true;
  return false;
}

// Returns quietly for any status but the quota one; for that it reads the reason and both numbers
// from the JSON answer and throws PaymentRequiredError. Since request() raises on unlisted error
// statuses by default, a caller that wants this error must put the quota status in `handled` or
// switch `raise_on_error` off.
void check_quota(const Client& client, http::Request& request) {
  VIMO_LOG_SCOPE(3, "%s: quota check", client);
  request.finalize();
  if (request.status() != wire::status::quota) return;
  std::string const text = request.response().string();
  std::istringstream stream(text);
  vimo::serialization::json::SerializerIn in(stream, false);
  std::string reason;
  std::int64_t number_a = 0;
  std::int64_t number_b = 0;
  in.serialize(wire::key::reason, reason);
  in.serialize(wire::key::number_a, number_a);
  in.serialize(wire::key::number_b, number_b);
  throw PaymentRequiredError(reason, number_a, number_b);
}

}  // namespace server
