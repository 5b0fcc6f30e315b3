#pragma once
// One HTTP or HTTPS exchange on the scheduler.
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>

#include <curl/curl.h>
#include <boost/signals2/signal.hpp>

#include "http/errors.hh"
#include "http/method.hh"
#include "http/settings/configuration.hh"
#include "sched/core/waitable.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/bytes/stream.hh"
#include "vimo/core/printable.hh"

namespace http {

/// Request is one HTTP or HTTPS exchange driven by libcurl on the calling
/// coroutine's scheduler. It is a waitable (waiting on it sends it and blocks
/// until the exchange ended, raising its error) and a byte stream: what is
/// written is the request body, what is read the response body.
///
///     http::Request request(url, http::POST, "application/json", conf);
///     request << body;
///     if (request.status() == 200)
///       vimo::Buffer answer = request.response();
///
/// Calling order: construct; write the body, if any; `finalize` (or
/// directly `status`, `response` or any wait, which finalize); then read the
/// status, the headers and the body. Without `Configuration::stream` the
/// body is collected and sent at `finalize`; with it the transfer starts at
/// construction and every flush of the stream hands the bytes written so far
/// to libcurl.
///
/// A request belongs to the scheduler whose coroutine created it and is
/// used by that scheduler's coroutines only. Failures of the exchange are
/// http::CurlError or its subclasses, raised by every wait, by `status` and
/// by `response`; a failed exchange never yields a status. A request may be
/// destroyed while its transfer runs: the transfer is abandoned.
///
/// Suspension: `status`, `response`, waiting on the request, reading the
/// stream while no response bytes are there, and writing a streamed body
/// while libcurl has not yet taken the previous piece suspend the calling
/// coroutine. Construction, `finalize` and writing a buffered body do not.
class Request : public sched::Waitable, public vimo::IOStream {
 public:
  using Configuration = http::Configuration;
  /// Header fields by name.
  using Headers = std::unordered_map<std::string, std::string>;
  class Impl;

  /// Transfer progress as libcurl reports it, in bytes.
  struct Progress : public vimo::Printable {
    Progress(std::int64_t download_current = 0, std::int64_t download_total = 0,
             std::int64_t upload_current = 0, std::int64_t upload_total = 0);
    bool operator==(const Progress& other) const;
    bool operator!=(const Progress& other) const { return !(*this == other); }
    void print(std::ostream& out) const override;

    std::int64_t download_current;
    std::int64_t download_total;
    std::int64_t upload_current;
    std::int64_t upload_total;
  };
  using ProgressSignal = boost::signals2::signal<void(const Progress&)>;

  /// Builds the request (the transfer starts here when the configuration
  /// streams). Raises http::CurlError when the easy handle cannot be made or
  /// set up, or when libcurl refuses a streamed transfer.
  Request(const std::string& url, Method method, Configuration configuration = Configuration());
  /// The same with a Content-Type header.
  Request(const std::string& url, Method method, const std::string& content_type,
          Configuration configuration);
  /// Takes over the transfer, its state and the unread response.
  Request(Request&& source);
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  /// Abandons a running transfer.
  ~Request() override;

  /// Sends the `size` bytes at `data` as the whole body, without copying
  /// them: they must stay as they are until the exchange ended or the
  /// request is destroyed. Only for a buffered body, instead of writing it
  /// through the stream, before `finalize`.
  void borrow_body(const void* data, std::size_t size);
  /// Ends the body and starts the transfer if it has not started. Does not
  /// suspend. Raises http::CurlError when libcurl refuses the transfer.
  /// Idempotent.
  void finalize();
  /// Sends the request if needed and waits (suspends) for the end of the
  /// exchange; returns the HTTP status or raises the exchange's error.
  std::int32_t status();
  /// Waits (suspends) for the end of the exchange, then returns the part of
  /// the body not read through the stream yet, or raises the exchange's
  /// error (http::TooLargeError past the configured response limit).
  vimo::Buffer response();

  /// Response header fields of the final answer by name (the first of a
  /// name wins; interim answers and trailers are left out), complete once
  /// the transfer has ended.
  const Headers& response_headers() const;

  /// Sets the query string appended to the URL at start: names and values
  /// escaped, "n=v" pairs joined by '&'. An empty map keeps the last one.
  void query_string(const std::unordered_map<std::string, std::string>& query);
  const std::string& query() const { return query_string_; }
  /// The cookies the easy handle holds, by name.
  std::unordered_map<std::string, std::string> cookies() const;
  Progress progress() const;
  /// Subscribers receive every progress report.
  ProgressSignal& progress_changed();
  const ProgressSignal& progress_changed() const;
  /// Times a streamed upload waited for its writer.
  std::uint32_t pause_count() const;

  const std::string& url() const { return url_; }
  Method method() const { return method_; }
  /// The libcurl easy handle, for callers that share settings across
  /// requests (a cookie share, a user agent). Not owned by the caller; a
  /// handle handed out here is freed with the request, never reused.
  CURL* handle() const;

  void print(std::ostream& out) const override;
  /// Waiting on the request sends it; blocks only while it runs.
  bool _wait(sched::Thread& thread) override;

 private:
  Impl& impl() const;

  Method method_;
  std::string url_;
  /// Owned through the stream base, which deletes it.
  Impl* impl_;
  std::string query_string_;
};

}  // namespace http
