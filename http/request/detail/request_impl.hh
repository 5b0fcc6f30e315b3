#pragma once
// The libcurl side of a request: easy handle, settings, bodies, callbacks.
// Only the HTTP client's own sources include this.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "http/request/detail/handle_shape.hh"
#include "http/request/detail/response_buffer.hh"
#include "http/request/request.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/signal.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/bytes/stream.hh"
#include "vimo/core/printable.hh"

namespace http {

class CurlService;

/// Request::Impl is the stream buffer of a request and the owner of its
/// libcurl easy handle: it sets the handle up from the configuration, hands
/// it to the multi driver, receives libcurl's callbacks from inside the
/// driver and turns the transfer's end into the request's status or error.
///
/// Everything runs on the scheduler's thread; libcurl calls back only from
/// inside the driver's calls, between coroutine switches, so no lock is
/// needed.
class Request::Impl : public vimo::StreamBuffer, public vimo::Printable {
 public:
  /// Creates the easy handle and sets every option; http::CurlError when
  /// libcurl refuses one.
  Impl(Request& owner, const std::string& url, Method method, Configuration configuration);
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  /// Withdraws a running transfer from the driver and frees the handle.
  ~Impl() override;

  /// The request this implementation reports to; set again after a move.
  void owner(Request& request) { owner_ = &request; }

  // Before the start.
  void add_header(const std::string& name, const std::string& value);
  void query(const std::string& encoded) { query_ = encoded; }
  bool streaming() const { return config_.stream; }
  /// Puts URL, cookies and headers on the handle and hands it to the
  /// driver. Happens once.
  void start();
  /// The caller's bytes are the whole buffered body; see
  /// Request::borrow_body.
  void borrow_body(const vimo::Byte* data, std::size_t size);
  /// Ends the request body and starts a buffered transfer. Idempotent;
  /// does not suspend.
  void finalize();

  // The exchange.
  bool done() const { return done_; }
  std::int32_t status() const { return status_; }
  /// The final answer's fields, read from libcurl when asked for: most
  /// requests never read them.
  const Headers& response_headers() const;
  /// libcurl's counts: reported to the signal once it has a subscriber,
  /// read from the handle before.
  Progress progress() const;
  /// Made on first use, which has libcurl report progress from then on:
  /// most requests have no subscriber.
  ProgressSignal& progress_changed();
  std::uint32_t pause_count() const { return pause_count_; }
  std::size_t response_limit() const { return received_.limit(); }
  /// The response is waited for as a whole: received bytes are kept up to
  /// the response limit instead of pausing the transfer for a reader.
  void collect_response();
  /// Caller owns the result: the response bytes not read through the
  /// stream yet. Only once the transfer has ended.
  vimo::Buffer take_response();

  // For the multi driver.
  CURL* handle() const { return handle_; }
  /// The handle for a caller's own settings: it is not given to a later
  /// request.
  CURL* lend_handle() {
    lent_ = true;
    return handle_;
  }
  const std::string& url() const { return url_; }
  /// The transfer ended with `code`: sets the status or stores the error
  /// in the request and wakes its waiters.
  void complete(CURLcode code);
  /// The transfer ended with `code`, before `complete`: notes the proxy's
  /// challenge, if it made one. When the proxy refused the request because
  /// it was answered in a scheme the proxy no longer offers, and the request
  /// can go again whole, it takes the proxy's new scheme, forgets the
  /// refusal and answers true; the driver then starts it again (once per
  /// request). Raises nothing.
  bool ask_again_in_new_scheme(CURLcode code);
  /// The driver's I/O service shut down: the transfer is gone with it.
  void service_ended() { service_ = nullptr; }

  void print(std::ostream& out) const override;

 protected:
  // Stream buffer: the request body goes out, the response body comes in.
  vimo::WeakBuffer output_area() override;
  vimo::WeakBuffer input_area() override;
  void commit(Size size) override;
  /// Reads of many bytes: what is received goes straight into `data`.
  std::streamsize xsgetn(char* data, std::streamsize size) override;

 private:
  template <class T>
  void setopt(CURLoption option, T value);
  void set_options(Method method);
  /// The options pointing into this request, on a handle that has the
  /// others of its shape.
  void set_own_options();
  void set_proxy(const Proxy& proxy);
  void set_cookie(const std::string& name, const std::string& value);
  void append_line(const std::string& line);
  /// Lets a paused upload go on; http::CurlError when libcurl refuses.
  void resume();
  void raise_transfer_error(CURLcode code);

  /// Runs a callback's work; an exception must not cross libcurl, so it is
  /// kept for the completion and `fallback` (which aborts the transfer) is
  /// returned instead.
  template <class R, class F>
  R guarded(R fallback, F work) noexcept;

  // libcurl's callbacks; `impl` is this object.
  static std::size_t read_body(char* data, std::size_t size, std::size_t count, void* impl);
  static std::size_t write_body(char* data, std::size_t size, std::size_t count, void* impl);
  static std::size_t header_line(char* data, std::size_t size, std::size_t count, void* impl);
  static int rewind_body(void* impl, curl_off_t offset, int origin);
  static int report_progress(void* impl, curl_off_t download_total, curl_off_t download_now,
                             curl_off_t upload_total, curl_off_t upload_now);
  static curl_socket_t open_socket(void* impl, curlsocktype purpose, curl_sockaddr* address);
  static int close_socket(void* service, curl_socket_t handle);
  std::size_t send_body(char* data, std::size_t room);
  /// Bytes of the buffered body, lent or written.
  std::size_t body_size() const;
  /// Takes the request body back to `offset` for libcurl to send it again
  /// (after a proxy's or server's authentication challenge, or on a fresh
  /// connection); a libcurl seek result.
  int seek_body(curl_off_t offset);
  /// The final answer, or the answer to the tunnel's CONNECT, is the
  /// proxy's 407.
  bool proxy_refused(CURLcode code) const;
  /// Notes the schemes the proxy offered in a challenge during the
  /// transfer, if it made one; answers them (CURLINFO_PROXYAUTH_AVAIL).
  unsigned long note_proxy_challenge();
  std::size_t receive_body(const char* data, std::size_t size);
  /// Watches the header lines of a response taken whole; false refuses the
  /// answer, whose announced length passes its limit, as its header block
  /// ends.
  bool header_ended(const char* data, std::size_t size);
  /// Whether the final answer's announced length fits a whole response.
  bool announced_length_fits();

  struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };

  Request* owner_;
  Configuration config_;
  CurlService* service_;
  std::string url_;
  Method method_;
  std::string query_;
  /// The shape of this request's options, for a request that goes direct.
  std::optional<detail::HandleShape> shape_;
  /// Set before `handle_`: the handle came from the driver's pool, with its
  /// cookie engine on, and with the options of `shape_` already.
  bool kept_handle_ = false;
  bool shaped_handle_ = false;
  CURL* handle_;
  /// Options beyond the shape's were set: the handle is reset before it
  /// serves another request.
  bool reshaped_ = false;
  bool lent_ = false;
  /// A proxy is applied to the handle.
  bool proxied_ = false;
  /// The proxy's schemes the handle may answer in (CURLOPT_PROXYAUTH).
  unsigned long proxy_auth_ = CURLAUTH_ANY;
  /// The transfer was started again in the proxy's new scheme.
  bool asked_again_ = false;
  std::array<char, limits::error_buffer_size> error_buffer_{};
  std::unique_ptr<curl_slist, SlistDeleter> headers_;
  bool started_ = false;
  bool done_ = false;
  /// The first exception a callback raised; the transfer fails with it.
  std::exception_ptr callback_error_;

  // Request body: the whole of it (buffered), or the piece being handed to
  // libcurl (streamed).
  vimo::Buffer body_;
  /// Buffered: the caller's bytes sent instead of body_, when lent.
  const vimo::Byte* borrowed_ = nullptr;
  std::size_t borrowed_size_ = 0;
  bool finalized_ = false;
  std::size_t body_sent_ = 0;
  bool piece_pending_ = false;
  /// Streamed: bytes of the pending piece libcurl has taken so far.
  std::size_t piece_sent_ = 0;
  /// Streamed: bytes handed to libcurl so far, the pending piece's included.
  std::uint64_t streamed_ = 0;
  sched::Signal piece_taken_;
  std::uint32_t pause_count_ = 0;

  // Response.
  std::int32_t status_ = 0;
  /// The final answer's fields, as last read from libcurl.
  mutable Headers response_headers_;
  /// `response_headers_` holds the ended transfer's fields for good.
  mutable bool headers_read_ = false;
  /// The header block being received belongs to an interim (1xx) answer.
  bool interim_block_ = false;
  detail::ResponseBuffer received_;
  /// The write callback refused bytes past the response limit.
  bool too_large_ = false;
  /// A reader takes the response through the stream: the transfer pauses
  /// while it holds the receive window unread.
  bool stream_reader_ = false;
  bool receive_paused_ = false;
  /// Response bytes went to the reader: the answer cannot be taken back.
  bool response_handed_ = false;
  /// The memory of a reader waiting in `xsgetn`, which the write callback
  /// fills first.
  struct DirectRead {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t filled = 0;
  } direct_;
  /// Open while received bytes wait for the reader or the transfer ended.
  sched::Barrier data_available_;
  Progress progress_;
  std::unique_ptr<ProgressSignal> progress_changed_;
};

template <class T>
void Request::Impl::setopt(CURLoption option, T value) {
  CURLcode const code = curl_easy_setopt(handle_, option, value);
  if (code != CURLE_OK) throw CurlError("libcurl option", curl_easy_strerror(code), code);
}

}  // namespace http
