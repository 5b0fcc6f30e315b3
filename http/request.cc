/*
 * Runs one HTTP transfer as an object that can be written to, read from and waited on: the
 * stream's buffer is the Impl, which holds the configuration, the libcurl handle and the
 * transfer's state. With a streamed body the transfer starts in the constructor; finalize()
 * flushes what the stream still holds and closes the body, and response() and every wait go
 * through it. When libcurl is finished, complete() records the status, turns a failure into an
 * exception and wakes the waiters. Waits that come later are answered from that stored outcome
 * without suspending.
 */
#include "http/request.hh"

#include <cstring>

#include "http/curl_service.hh"
#include "http/detail/request_impl.hh"
#include "http/utility.hh"
#include "sched/thread.hh"
#include "sched/wait.hh"
#include "vimo/assert.hh"
#include "vimo/format.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("http.Request");

namespace http {

namespace {
constexpr char status_mismatch[] = "status %s where %s was expected";
constexpr char no_status[] = "transfer ended without an HTTP status";
// libcurl's text for a transfer aborted by the low-speed limit.
constexpr char low_speed_phrase[] = "Operation too slow";
constexpr char progress_format[] = "Progress(down %s/%s, up %s/%s)";
}  // namespace

/*---------.
| Progress |
`---------*/

Request::Progress::Progress(std::int64_t download_current, std::int64_t download_total,
                            std::int64_t upload_current, std::int64_t upload_total)
    : download_current(download_current),
      download_total(download_total),
      upload_current(upload_current),
      upload_total(upload_total) {}

bool Request::Progress::operator==(const Progress& other) const {
  return this->download_current == other.download_current &&
         this->download_total == other.download_total &&
         this->upload_current == other.upload_current && this->upload_total == other.upload_total;
}

void Request::Progress::print(std::ostream& out) const {
  vimo::format_to_stream(out, progress_format, this->download_current, this->download_total,
                         this->upload_current, this->upload_total);
}

/*--------.
| Request |
`--------*/

Request::Request(const std::string& url, Method method, Configuration configuration)
    : sched::Waitable(),
      vimo::IOStream(new Impl(*this, url, method, std::move(configuration))),
      _method(method),
      _url(url),
      _impl(static_cast<Impl*>(this->rdbuf())),
      _status(0) {
  if (this->_impl->_config.stream) {
    // A streamed body has no length beforehand: it goes in chunks.
    this->_impl->add_header("Transfer-Encoding", "chunked");
    this->_impl->start();
  } else
    this->_impl->suppress_header("Transfer-Encoding");
}

Request::Request(const std::string& url, Method method, const std::string& content_type,
                 Configuration configuration)
    : sched::Waitable(),
      vimo::IOStream(new Impl(*this, url, method, std::move(configuration))),
      _method(method),
      _url(url),
      _impl(static_cast<Impl*>(this->rdbuf())),
      _status(0) {
  // Added ahead of the branch, since a streamed request starts inside this constructor and its
  // headers have to be in place by then.
  this->_impl->add_header("Content-Type", content_type);
  if (this->_impl->_config.stream) {
    this->_impl->add_header("Transfer-Encoding", "chunked");
    this->_impl->start();
  } else
    this->_impl->suppress_header("Transfer-Encoding");
}

Request::Request(Request&& source)
    : sched::Waitable(std::move(source)),
      vimo::IOStream(std::move(source)),
      _response_headers(std::move(source._response_headers)),
      _method(source._method),
      _url(std::move(source._url)),
      _impl(source._impl),
      _query_string(std::move(source._query_string)),
      _status(source._status) {
  // A null _impl marks the moved-from object: print() then writes "Request(moved)" and finalize()
  // asserts.
  source._impl = nullptr;
  // Impl refers back to its request, so it has to be pointed at the new object; otherwise it would
  // keep using the one moved from.
  this->_impl->_request = this;
}

Request::~Request() = default;

// May be called repeatedly: once Impl is finalized, further calls return at once. The flush has to
// come before Impl's own finalize(), while the body still accepts bytes.
void Request::finalize() {
  VIMO_ASSERT(this->_impl);
  if (this->_impl->_finalized) return;
  // Bytes still in the stream's put area belong to the body; a stream that
  // failed has none to give, and waiting must still report the transfer's
  // own error.
  if (!(this->rdstate() & std::ios::badbit)) this->flush();
  this->_impl->finalize();
}

std::int32_t Request::status() {
  VIMO_LOG_SCOPE(2, "%s: status", *this);
  sched::wait_for(*this);
  if (this->_status == 0) {
    // complete() stores an error for every ending with status 0, so this point means that the wait
    // returned without raising one. The wait marker is 1 if the transfer was already over and 2 if
    // the waiter went on to suspend; the completion marker goes from 1 to 3 as complete()
    // advances.
    VIMO_ERROR("%s: no status (wait marker %s, completion marker %s)", *this,
               this->_impl->_wait_marker, this->_impl->_complete_marker);
    if (this->_impl->_wait_backtrace)
      VIMO_ERROR("%s: first waited at %s", *this, this->_impl->_wait_backtrace->size());
    vimo::check_assert(false, "request ended without status", __FILE__, __LINE__);
  }
  return this->_status;
}

vimo::Buffer Request::response() {
  this->finalize();
  std::size_t const limit = this->_impl->_config.response_limit;
  vimo::Buffer body;
  std::streambuf& in = *this->rdbuf();
  constexpr std::size_t step = 65536;
  while (true) {
    // The buffer grows by a full step, then shrinks to what was read. The limit is checked after
    // each read, so the body can exceed it by at most one step before the throw: with a limit of
    // 100000 and full reads, 65536 bytes pass and 131072 throw. A body of exactly the limit is
    // accepted.
    auto const size = body.size();
    body.size(size + step);
    auto const n = static_cast<std::size_t>(
        in.sgetn(reinterpret_cast<char*>(body.data() + size), static_cast<std::streamsize>(step)));
    body.size(size + n);
    if (body.size() > limit) throw TooLargeError(this->_url, limit);
    if (n == 0) break;
  }
  // A read of 0 bytes does not tell a complete body from a broken transfer; the wait raises the
  // transfer's error instead of returning a truncated body.
  sched::wait_for(*this);
  return body;
}

void Request::query_string(const std::unordered_map<std::string, std::string>& query) {
  // An empty map leaves an earlier query in place, and pop_back() below needs a non-empty string.
  if (query.empty()) return;
  std::string text;
  // Two entries give "a=1&b=2&", whose last "&" is then dropped. The order is the map's, hence
  // unspecified.
  for (auto const& entry : query) text += escape(entry.first) + "=" + escape(entry.second) + "&";
  text.pop_back();
  this->_query_string = text;
  this->_impl->_query = text;
}

std::unordered_map<std::string, std::string> Request::cookies() const {
  return http::cookies(this->_impl->_handle);
}

// Returned by value: a snapshot that does not follow the transfer.
Request::Progress Request::progress() const { return this->_impl->_progress; }

boost::signals2::signal<void(const Request::Progress&)>& Request::progress_changed() {
  return this->_impl->_progress_changed;
}

const boost::signals2::signal<void(const Request::Progress&)>& Request::progress_changed() const {
  return this->_impl->_progress_changed;
}

std::uint32_t Request::pause_count() const { return this->_impl->_pause_count; }

CURL* Request::handle() const { return this->_impl->_handle; }

void Request::complete(CURLcode code) {
  Impl& impl = *this->_impl;
  impl._complete_marker = 1;
  VIMO_LOG(2, "%s: transfer ended with code %s", *this, static_cast<int>(code));
  long status = 0;
  // Read even when the transfer failed, so a status received before the failure is kept; libcurl
  // gives 0 if none arrived.
  curl_easy_getinfo(impl._handle, CURLINFO_RESPONSE_CODE, &status);
  this->_status = static_cast<std::int32_t>(status);
  impl._complete_marker = 2;
  auto const& config = impl._config;
  // An exception from a callback goes first, as libcurl's code would only tell that the transfer
  // was aborted.
  if (code != CURLE_OK && impl._callback_error) {
    VIMO_WARNING("%s: failed in a callback: %s", *this,
                 vimo::exception_string(impl._callback_error));
    this->raise(impl._callback_error);
  } else if (code != CURLE_OK) {
    std::string const message =
        std::string(curl_easy_strerror(code)) + ": " + impl._error_buffer.data();
    VIMO_WARNING("%s: %s", *this, message);
    switch (code) {
      case CURLE_GOT_NOTHING:
        this->_raise<EmptyReplyError>(this->_url);
        break;
      case CURLE_OPERATION_TIMEDOUT: {
        // libcurl uses one code for both time limits, so the text decides. With a stall limit of
        // 10 s and a total of 60 s, the low-speed phrase reports 10 s and other texts 60 s; if the
        // chosen limit is unset, the other is reported.
        bool const stalled = message.find(low_speed_phrase) != std::string::npos;
        sched::OptionalDuration limit = stalled ? config.stall_timeout : config.timeout;
        if (!limit) limit = stalled ? config.timeout : config.stall_timeout;
        // libcurl's own connection limit, when neither of ours is set.
        this->_raise<TimeoutError>(this->_url, limit ? *limit : sched::Duration(0));
        break;
      }
      case CURLE_COULDNT_RESOLVE_HOST:
        this->_raise<ResolveError>(this->_url);
        break;
      case CURLE_WRITE_ERROR:
        // The flag tells a body over the response limit from other write failures, which share
        // this code.
        if (impl._too_large) {
          this->_raise<TooLargeError>(this->_url, config.response_limit);
          break;
        }
        this->_raise<CurlError>(this->_url, message);
        break;
      default:
        this->_raise<CurlError>(this->_url, message);
    }
  } else if (config.expected_status && this->_status != *config.expected_status) {
    // Tested before the check for a missing status: if 200 was expected and none came, the error
    // reads "status 0 where 200 was expected".
    std::string const message =
        vimo::format_string(status_mismatch, this->_status, *config.expected_status);
    VIMO_WARNING("%s: %s", *this, message);
    this->_raise<CurlError>(this->_url, message);
  } else if (this->_status == 0) {
    VIMO_WARNING("%s: %s", *this, no_status);
    this->_raise<CurlError>(this->_url, no_status);
  } else
    VIMO_LOG(2, "%s: status %s", *this, this->_status);
  std::exception_ptr const error = this->exception();
  this->wake_all();
  // Waking hands the error over once; later waits must get it too.
  if (error) this->raise(error);
  // Set only after the status and error are final, because _wait() then relies on them.
  impl._done = true;
  impl._data_available.open();
  // A writer waiting to hand over a piece must not wait for ever.
  impl._piece_taken.signal();
  impl._complete_marker = 3;
}

void Request::print(std::ostream& out) const {
  if (this->_impl)
    out << *this->_impl;
  else
    out << "Request(moved)";
}

bool Request::_wait(sched::Thread& thread) {
  // Comes before the test of _done, as the transfer may end while the body is being finalized.
  this->finalize();
  Impl& impl = *this->_impl;
  if (impl._done) {
    impl._wait_marker = 1;
    // A failed transfer may well have status 0, so the check below is for those without an error.
    if (this->exception()) return false;
    if (this->_status == 0) {
      VIMO_ERROR("%s: ended without status", *this);
      vimo::check_assert(false, "request ended without status", __FILE__, __LINE__);
    }
    return false;
  }
  impl._wait_marker = 2;
  if (!impl._wait_backtrace)
    impl._wait_backtrace = std::make_unique<vimo::Backtrace>(vimo::capture_backtrace());
  return sched::Waitable::_wait(thread);
}

}  // namespace http
