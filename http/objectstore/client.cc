/*
 * Sends signed requests to the object store and decides after each failure whether to try again.
 * The request method loops over attempt, which hashes the payload, signs with the current
 * credentials, sends, waits and passes the finished exchange to check_response, where a bad status
 * becomes an exception. The loop's handlers turn the exception's class into the next step: pause,
 * refresh the credentials, repeat at once or give up with a RequestError. The credentials are
 * state shared by all requests of a client: each attempt reads them anew, and a refresh replaces
 * them.
 */
#include "http/objectstore/client.hh"

#include <cmath>
#include <exception>
#include <memory>
#include <ostream>

#include <boost/algorithm/string/predicate.hpp>

#include "http/objectstore/classify.hh"
#include "http/objectstore/limits.hh"
#include "http/objectstore/settings.hh"
#include "http/objectstore/signer.hh"
#include "http/request/masking.hh"
#include "http/request/utility.hh"
#include "sched/core/background.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/net/errors.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("objectstore.Client");

namespace objectstore {

namespace {
const char* const https_scheme = "https://";
const char* const host_template = "%s.s3.amazonaws.com";
// A body damaged on the way: sent again at once.
const char* const code_payload_mismatch = "XAmzContentSHA256Mismatch";
const float retry_base = 1.5f;

// A copy of a store error as its own class, for the RequestError's cause.
std::unique_ptr<vimo::Exception> copy_store_error(const Error& e) {
  // A copy made through the base class would keep only its Error part, so each class is found by a
  // cast first. One not listed here comes back as plain Error.
  if (auto p = dynamic_cast<const NotFound*>(&e)) return std::make_unique<NotFound>(*p);
  if (auto p = dynamic_cast<const Forbidden*>(&e)) return std::make_unique<Forbidden>(*p);
  if (auto p = dynamic_cast<const IntegrityError*>(&e)) return std::make_unique<IntegrityError>(*p);
  return std::make_unique<Error>(e);
}

// The answer's body as a message: what fits a document, no more.
std::string answer_text(http::Request& request) {
  auto body = request.response();
  // A longer body is cut at the limit, not refused.
  auto size = std::min<std::size_t>(body.size(), limits::document_size_max);
  return std::string(reinterpret_cast<const char*>(body.data()), size);
}
}  // namespace

std::string masked_answer(const std::string& body, const Credentials& credentials) {
  return http::mask_secrets(body, {credentials.session_token, credentials.secret_key});
}

sched::Duration retry_delay(int attempt) {
  // The power is truncated to whole steps of 100 ms: attempt 1 gives 1.5, so 100 ms; attempt 4
  // gives 5.06, so 500 ms; from attempt 8 on it stays at 25.6, so 2.5 s.
  int k = std::min(attempt, limits::retry_delay_exponent_max);
  if (k < 0) k = 0;
  auto d = static_cast<std::int64_t>(std::pow(static_cast<double>(retry_base), k));
  return sched::duration_milliseconds(100) * d;
}

std::optional<std::string> response_header(const http::Request& request, const std::string& name) {
  for (const auto& entry : request.response_headers())
    if (boost::iequals(entry.first, name)) return entry.second;
  return std::nullopt;
}

// Both members are set from the parameter: credentials is declared first, so credentials_source
// does not exist yet when the first grant is fetched.
Client::Client(CredentialsSource source) : credentials(source(true)), credentials_source(source) {
  VIMO_LOG(2, "%s: client made with %s", *this, credentials);
}

// Leaves credentials_source empty, so refused credentials end a request at once instead of being
// refreshed.
Client::Client(Credentials credentials) : credentials(std::move(credentials)) {}

Client::~Client() = default;

void Client::print(std::ostream& out) const {
  out << "Objectstore(" << credentials.bucket << ", key prefix = " << credentials.key_prefix << ")";
}

Endpoint Client::endpoint(const Credentials& c) const {
  return Endpoint{https_scheme, vimo::format_string(host_template, c.bucket), ""};
}

std::string Client::object_path(const std::string& name) const {
  return vimo::format_string("/%s/%s", credentials.key_prefix, name);
}

StringToSign Client::string_to_sign(const boost::posix_time::ptime& time,
                                    const std::string& hashed_request) const {
  return objectstore::string_to_sign(credentials, time, hashed_request);
}

http::Configuration Client::signed_configuration(bool stall, const Table& signed_headers,
                                                 sched::Duration duration) const {
  // The duration fills just one of the two limits. In stall mode the total limit stays empty, so a
  // long transfer may run on as long as bytes keep moving.
  http::Configuration configuration(
      stall ? sched::OptionalDuration() : duration,
      stall ? sched::OptionalDuration(duration) : sched::OptionalDuration(), 1, std::nullopt);
  for (const auto& entry : signed_headers) configuration.header_add(entry.first, entry.second);
  return configuration;
}

void Client::check_response(http::Request& request, const std::string& path) {
  bool warn = false;
  try {
    classify_answer(
        request.status(), [&] { return answer_text(request); }, path, warn,
        // None of the secrets a store may echo from the request.
        [&](const std::string& text) { return masked_answer(text, credentials); });
  } catch (const Error& e) {
    if (warn)
      VIMO_WARNING("%s: %s: %s", *this, path, e.what());
    else
      VIMO_LOG(2, "%s: %s: %s", *this, path, e.what());
    // Rethrown as it was caught, with its full class, since the handlers in request choose the
    // next step by that class.
    throw;
  }
}

namespace {

// The digest of a large payload, taken on the pool. The job holds its own
// share of the result, and this returns only once it has ended: the bytes
// it reads are the caller's, so a termination of the calling coroutine
// meanwhile waits for the job and is raised after it.
std::string digest_to_end(const crypto::BytesView& payload) {
  struct Result {
    std::string digest;
    std::exception_ptr error;
  };
  auto const result = std::make_shared<Result>();
  sched::BackgroundOperation job([result, payload] {
    try {
      result->digest = payload_digest(payload);
    } catch (...) {
      // Carried back to the calling coroutine, which raises it once the job has ended.
      result->error = std::current_exception();
    }
  });
  job.start();
  std::exception_ptr const termination = sched::wait_uninterrupted([&job] { sched::wait(job); });
  // A termination goes first: if the digest failed as well, its error is dropped.
  if (termination) std::rethrow_exception(termination);
  if (result->error) std::rethrow_exception(result->error);
  return std::move(result->digest);
}

}  // namespace

std::unique_ptr<http::Request> Client::attempt(
    bool stall, const std::string& path, http::Method method, const Table& query,
    const Table& headers, const std::string& content_type, const crypto::BytesView& payload,
    sched::OptionalDuration timeout, const ProgressCallback& progress) {
  // One Endpoint supplies both the signed host and the URL, so the two agree even when a subclass
  // overrides endpoint.
  auto parts = endpoint(credentials);
  std::string digest = payload.size() >= limits::background_digest_bytes ? digest_to_end(payload)
                                                                         : payload_digest(payload);
  // Taken after the digest, so that the time spent hashing a large payload does not age the
  // signature.
  auto time = request_time(credentials);
  auto signed_request = sign_request(credentials, time, method, path, query, headers, digest,
                                     parts.host, content_type);
  VIMO_LOG(4, "canonical request:\n%s",
           http::mask_secrets(signed_request.canonical_request, {credentials.session_token}));
  auto duration = timeout ? *timeout : (stall ? stall_timeout() : total_timeout());
  auto configuration = signed_configuration(stall, signed_request.headers, duration);
  std::string query_text;
  for (const auto& entry : query)
    query_text += http::escape(entry.first) + "=" + http::escape(entry.second) + "&";
  // Drops the last "&": entries a=1 and b=2 build "a=1&b=2&" and end as "?a=1&b=2". An empty table
  // adds nothing, not even the "?".
  if (!query_text.empty()) query_text = "?" + query_text.substr(0, query_text.size() - 1);
  auto url = parts.url() + signed_request.path + query_text;
  VIMO_LOG(3, "%s %s", method, url);
  for (const auto& entry : signed_request.headers)
    VIMO_LOG(4, "  %s: %s", entry.first, http::loggable_header_value(entry.first, entry.second));

  auto request = std::make_unique<http::Request>(url, method, configuration);
  // Disconnects when this method ends, by return or by exception, so the returned request no
  // longer calls the progress callback.
  boost::signals2::scoped_connection connection;
  if (progress) connection = request->progress_changed().connect(progress);
  // The payload outlives the exchange: it is sent from the caller's bytes.
  if (payload.size() > 0) request->borrow_body(payload.data(), payload.size());
  request->finalize();
  sched::wait_for(*request);
  check_response(*request, path);
  return request;
}

std::unique_ptr<http::Request> Client::request(bool stall, const std::string& path,
                                               const std::string& operation, http::Method method,
                                               const Table& query, const Table& headers,
                                               const std::string& content_type,
                                               const crypto::BytesView& payload,
                                               sched::OptionalDuration timeout,
                                               const ProgressCallback& progress) {
  int counter = 0;
  int refreshes = 0;
  while (true) {
    // Read anew on each turn, so a changed limit applies to a request already being retried.
    const std::int32_t limit = retry_limit ? *retry_limit : objectstore::retry_limit();
    // What the failed attempt calls for. The callback, the pause and the
    // refresh run after the handler has ended: a coroutine must not switch
    // away while it is inside a catch block.
    enum class Next { give_up, pause, refresh, at_once } next = Next::give_up;
    std::optional<RequestError> failure;
    auto transient = [&](std::unique_ptr<vimo::Exception> cause) {
      ++counter;
      VIMO_WARNING("%s: %s %s failed (attempt %s): %s", *this, operation, path, counter,
                   cause->what());
      failure.emplace(operation, path, counter, std::move(cause));
      // A limit of 0 means no limit. With a limit of 3, failures 1 and 2 pause and failure 3 gives
      // up, so the limit counts attempts, not repeats.
      next = (limit == 0 || limit > counter) ? Next::pause : Next::give_up;
    };
    try {
      return attempt(stall, path, method, query, headers, content_type, payload, timeout, progress);
    } catch (const sched::Terminate&) {
      // Being terminated is no failed attempt: it is not counted, reported to on_error or retried.
      throw;
    } catch (const net::Error& e) {
      transient(std::make_unique<net::Error>(e));
    } catch (const http::CurlError& e) {
      transient(std::make_unique<http::CurlError>(e));
    } catch (const CredentialsError& e) {
      VIMO_LOG(2, "%s: %s %s: credentials refused: %s", *this, operation, path, e.what());
      // Reported as attempt 0, because refused credentials do not use up the retry limit;
      // refreshes bounds them instead.
      failure.emplace(operation, path, 0, std::make_unique<CredentialsError>(e));
      next = credentials_source ? Next::refresh : Next::give_up;
      // A source whose every grant the store refuses would keep the request
      // spinning; give up after a few refreshes in a row.
      if (next == Next::refresh && refreshes >= limits::refreshes_max) {
        VIMO_ERROR("%s: %s %s: %s fresh grants refused in a row", *this, operation, path,
                   refreshes);
        next = Next::give_up;
      }
    } catch (const ServerError& e) {
      transient(std::make_unique<ServerError>(e));
    } catch (const Error& e) {
      ++counter;
      VIMO_ERROR("%s: %s %s failed (attempt %s): %s", *this, operation, path, counter, e.what());
      // The counter also holds earlier transient failures, so those use up the immediate repeats
      // too. Any other error here keeps next at give_up.
      if (e.code() && *e.code() == code_payload_mismatch &&
          counter <= limits::immediate_retries_max) {
        next = Next::at_once;
      } else {
        failure.emplace(operation, path, counter, copy_store_error(e));
      }
    }
    // Must come before the callback: an immediate repeat leaves failure empty, and the lines below
    // dereference it.
    if (next == Next::at_once) continue;
    if (on_error) on_error(*failure, next != Next::give_up);
    switch (next) {
      case Next::give_up:
        throw *failure;
      case Next::pause:
        // A transient failure breaks the row of refused grants, so the count of refreshes starts
        // over.
        refreshes = 0;
        sched::sleep(retry_delay(counter));
        break;
      case Next::refresh:
        ++refreshes;
        // False asks for a replacement, where the constructor passed true. Other coroutines using
        // this client sign their next attempts with the new grant too.
        credentials = credentials_source(false);
        VIMO_LOG(2, "%s: fresh credentials %s", *this, credentials);
        break;
      case Next::at_once:
        break;
    }
  }
}

}  // namespace objectstore
