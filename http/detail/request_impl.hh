#pragma once
// The libcurl side of a request: easy handle, settings, bodies, callbacks.
// Only the HTTP client's own sources include this.
#include <array>
#include <deque>
#include <memory>
#include <string>

#include <curl/curl.h>

#include "http/request.hh"
#include "sched/barrier.hh"
#include "sched/signal.hh"
#include "vimo/backtrace.hh"
#include "vimo/buffer.hh"
#include "vimo/printable.hh"
#include "vimo/stream.hh"

namespace http {

class CurlService;

namespace detail {
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
constexpr char setopt_context[] = "libcurl option";
}  // namespace detail

/// Request::Impl is the stream buffer of a request and the owner of its
/// libcurl easy handle; libcurl calls it back from inside the multi driver.
class Request::Impl : public vimo::StreamBuffer, public vimo::Printable {
 public:
  Impl(Request& request, const std::string& url, Method method, Configuration configuration);
  ~Impl() override;

  template <class T>
  void setopt(CURLoption option, T value);
  void start();
  void add_header(const std::string& name, const std::string& value);
  void suppress_header(const std::string& name);
  void set_cookie(const std::string& name, const std::string& value);
  void finalize();
  void print(std::ostream& out) const override;

  static curl_socket_t open_socket(void* data, curlsocktype purpose, curl_sockaddr* address);
  static int close_socket(void* data, curl_socket_t handle);
  static std::size_t read_body(char* data, std::size_t size, std::size_t count, void* impl);
  static std::size_t write_body(char* data, std::size_t size, std::size_t count, void* impl);
  static std::size_t header_line(char* data, std::size_t size, std::size_t count, void* impl);
  static int report_progress(void* impl, curl_off_t download_total, curl_off_t download_now,
                             curl_off_t upload_total, curl_off_t upload_now);

  // Stream buffer: request body out, response body in.
  vimo::WeakBuffer output_area() override;
  vimo::WeakBuffer input_area() override;
  void commit(Size size) override;

  Request* _request;
  Configuration _config;
  detail::Slist _headers;
  boost::signals2::signal<void(const Progress&)> _progress_changed;
  bool _done = false;
  bool _started = false;
  std::deque<vimo::Buffer> _chunks;
  /// Bytes in `_chunks`, held against the configured response limit.
  std::size_t _queued = 0;
  /// The write callback refused data past the response limit.
  bool _too_large = false;
  vimo::Buffer _chunk;
  sched::Barrier _data_available;
  bool _finalized = false;
  vimo::Buffer _body;
  bool _piece_pending = false;
  /// Bytes of the pending piece libcurl has taken so far.
  std::size_t _piece_sent = 0;
  sched::Signal _piece_taken;
  std::size_t _body_sent = 0;
  Progress _progress;
  CurlService* _service;
  std::string _url;
  Method _method;
  std::string _query;
  CURL* _handle;
  std::array<char, limits::error_buffer_size> _error_buffer;
  std::uint32_t _pause_count = 0;
  // Kept to explain a transfer that ended without a status.
  int _wait_marker = 0;
  int _complete_marker = 0;
  std::unique_ptr<vimo::Backtrace> _wait_backtrace;
};

template <class T>
void Request::Impl::setopt(CURLoption option, T value) {
  CURLcode const code = curl_easy_setopt(this->_handle, option, value);
  if (code != CURLE_OK) throw CurlError(detail::setopt_context, curl_easy_strerror(code));
}

/// value, or a placeholder when the header carries a secret.
std::string loggable_header_value(const std::string& name, const std::string& value);

}  // namespace http
