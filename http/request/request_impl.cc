// The libcurl side of a request: the easy handle's set-up, the start, and
// how the transfer's end becomes a status or an error.
#include "http/request/detail/request_impl.hh"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "http/request/curl_service.hh"
#include "http/request/masking.hh"
#include "sched/core/scheduler.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("http.Request.Impl");

namespace http {

namespace {

constexpr char init_failure[] = "unable to create a libcurl easy handle";
constexpr char cookie_failure[] = "unable to set a cookie: %s";
constexpr char bad_header[] = "header %s holds a line break or a zero byte";
constexpr char status_mismatch[] = "status %s where %s was expected";
constexpr char no_status[] = "transfer ended without an HTTP status";
constexpr char body_not_resent[] =
    "the body was asked for again (an authentication challenge) after part of it was "
    "streamed; a streamed body cannot be sent twice";
// libcurl's text for a transfer aborted by the low-speed limit.
constexpr char low_speed_phrase[] = "Operation too slow";
// What libcurl may be steered to by a URL: nothing but HTTP and HTTPS.
constexpr char allowed_protocols[] = "http,https";

long whole_seconds(sched::Duration duration) {
  auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  return static_cast<long>(std::max<std::int64_t>(seconds, 1));
}

constexpr long status_proxy_auth = 407;

// Whether `url` names HTTP or HTTPS as its scheme, as libcurl reads it
// (letters in any case).
bool names_http_scheme(const std::string& url) {
  auto const starts = [&url](const char* prefix) {
    std::size_t const n = std::strlen(prefix);
    if (url.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

// A proxy without kind, host or port is not used: the request goes direct.
bool applies(const Proxy& proxy) {
  return proxy.type != Proxy::Type::none && !proxy.host.empty() && proxy.port != 0;
}

bool goes_direct(const Configuration& configuration) {
  return !configuration.proxy || !applies(*configuration.proxy);
}

bool clean_header_text(const std::string& text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

}  // namespace

Request::Impl::Impl(Request& owner, const std::string& url, Method method,
                    Configuration configuration)
    : owner_(&owner),
      config_(std::move(configuration)),
      service_(&CurlService::get(sched::scheduler().io_service())),
      url_(url),
      method_(method),
      shape_(goes_direct(config_)
                 ? std::optional<detail::HandleShape>(std::in_place, config_, method)
                 : std::nullopt),
      handle_(service_->easy_handle(shape_ ? &*shape_ : nullptr, kept_handle_, shaped_handle_)),
      piece_taken_("body piece taken"),
      received_(config_.response_limit),
      data_available_("response data") {
  if (!handle_) throw CurlError(url, init_failure);
  try {
    if (shaped_handle_)
      set_own_options();
    else
      set_options(method);
  } catch (...) {
    service_->recycle(handle_, true, nullptr);
    throw;
  }
}

void Request::Impl::set_own_options() {
  // The options that point into this request; the shape's others are on
  // the handle from the request before, set as this one would set them.
  setopt(CURLOPT_ERRORBUFFER, error_buffer_.data());
  setopt(CURLOPT_OPENSOCKETDATA, this);
  setopt(CURLOPT_CLOSESOCKETDATA, service_);
  setopt(CURLOPT_WRITEDATA, this);
  setopt(CURLOPT_READDATA, this);
  setopt(CURLOPT_SEEKDATA, this);
  if (config_.whole_response) setopt(CURLOPT_HEADERDATA, this);
}

void Request::Impl::set_options(Method method) {
  setopt(CURLOPT_ERRORBUFFER, error_buffer_.data());
  setopt(CURLOPT_HTTP_VERSION,
         config_.version == 1 ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_1_0);
  setopt(CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
  setopt(CURLOPT_NOSIGNAL, 1L);
  // The cookie engine on, in memory only: cookies the server sets are kept
  // for `cookies()` and for the next request on a shared store. A handle
  // kept with its options has it on already.
  if (!kept_handle_) setopt(CURLOPT_COOKIEFILE, "");
  if (config_.proxy) set_proxy(*config_.proxy);
  setopt(CURLOPT_TIMEOUT, config_.timeout ? whole_seconds(*config_.timeout) : 0L);
  if (config_.stall_timeout) {
    setopt(CURLOPT_LOW_SPEED_TIME, whole_seconds(*config_.stall_timeout));
    setopt(CURLOPT_LOW_SPEED_LIMIT, 1L);
  }
  // The server certificate is always checked against the trusted
  // authorities; only the host-name check may be turned off.
  setopt(CURLOPT_SSL_VERIFYPEER, 1L);
  setopt(CURLOPT_SSL_VERIFYHOST, config_.ssl_verify_host ? 2L : 0L);
  if (!config_.ca_file.empty()) setopt(CURLOPT_CAINFO, config_.ca_file.c_str());
  if (config_.receive_buffer > 0)
    setopt(CURLOPT_BUFFERSIZE, static_cast<long>(config_.receive_buffer));
  switch (method) {
    case DELETE:
      setopt(CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
    case GET:
      setopt(CURLOPT_HTTPGET, 1L);
      break;
    case POST:
      setopt(CURLOPT_POST, 1L);
      break;
    case PUT:
      setopt(CURLOPT_UPLOAD, 1L);
      break;
  }
  setopt(CURLOPT_OPENSOCKETFUNCTION, &Impl::open_socket);
  setopt(CURLOPT_OPENSOCKETDATA, this);
  setopt(CURLOPT_CLOSESOCKETFUNCTION, &Impl::close_socket);
  setopt(CURLOPT_CLOSESOCKETDATA, service_);
  setopt(CURLOPT_WRITEFUNCTION, &Impl::write_body);
  setopt(CURLOPT_WRITEDATA, this);
  setopt(CURLOPT_READFUNCTION, &Impl::read_body);
  setopt(CURLOPT_READDATA, this);
  setopt(CURLOPT_SEEKFUNCTION, &Impl::rewind_body);
  setopt(CURLOPT_SEEKDATA, this);
  // An answer taken whole is refused on its announced length as soon as its
  // header block ends; the fields themselves are read from libcurl later.
  if (config_.whole_response) {
    setopt(CURLOPT_HEADERFUNCTION, &Impl::header_line);
    setopt(CURLOPT_HEADERDATA, this);
  }
}

void Request::Impl::set_proxy(const Proxy& proxy) {
  if (!applies(proxy)) return;
  setopt(CURLOPT_PROXY, proxy.host.c_str());
  setopt(CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
  long type = CURLPROXY_HTTP;
  switch (proxy.type) {
    case Proxy::Type::socks:
      type = CURLPROXY_SOCKS5;
      break;
    case Proxy::Type::https:
      // TLS to the proxy itself, so its credentials never cross in clear;
      // its certificate is checked as any server's.
      type = CURLPROXY_HTTPS;
      setopt(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
      setopt(CURLOPT_PROXY_SSL_VERIFYHOST, config_.ssl_verify_host ? 2L : 0L);
      if (!config_.ca_file.empty()) setopt(CURLOPT_PROXY_CAINFO, config_.ca_file.c_str());
      break;
    case Proxy::Type::none:
    case Proxy::Type::http:
      break;
  }
  setopt(CURLOPT_PROXYTYPE, type);
  if (!proxy.username.empty()) setopt(CURLOPT_PROXYUSERNAME, proxy.username.c_str());
  if (!proxy.password.empty()) setopt(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
  // A proxy that challenged before is answered at once in its scheme.
  proxy_auth_ = service_->proxy_schemes().wanted(proxy);
  setopt(CURLOPT_PROXYAUTH, proxy_auth_);
  proxied_ = true;
}

Request::Impl::~Impl() {
  VIMO_LOG_SCOPE(2, "%s: destroyed", *this);
  if (!service_) {
    curl_easy_cleanup(handle_);
    return;
  }
  if (service_->registered(*this)) service_->remove(*this);
  service_->recycle(handle_, lent_, shape_ && !reshaped_ ? &*shape_ : nullptr);
}

void Request::Impl::print(std::ostream& out) const {
  out << "Request(" << method_ << " " << url_ << ", " << static_cast<const void*>(handle_) << ")";
}

void Request::Impl::start() {
  VIMO_ASSERT(!started_);
  VIMO_ASSERT_MSG(service_, "%s: started after its I/O service ended", *this);
  if (!query_.empty()) url_ += "?" + query_;
  setopt(CURLOPT_URL, url_.c_str());
  // Redirects are not followed, so a URL that names HTTP or HTTPS leads to
  // nothing else; any other is held to them by libcurl, which refuses it
  // (reading the list costs every request more than the request's own
  // set-up otherwise).
  if (!names_http_scheme(url_)) {
    reshaped_ = true;
    setopt(CURLOPT_PROTOCOLS_STR, allowed_protocols);
  }
  for (auto const& cookie : config_.cookies) set_cookie(cookie.first, cookie.second);
  for (auto const& header : config_.headers) add_header(header.first, header.second);
  setopt(CURLOPT_HTTPHEADER, headers_.get());
  started_ = true;
  service_->add(*this);
}

void Request::Impl::add_header(const std::string& name, const std::string& value) {
  VIMO_LOG(3, "%s: header %s: %s", *this, name, loggable_header_value(name, value));
  // Outside text in a header must not start a header or a body of its own.
  if (!clean_header_text(name) || !clean_header_text(value))
    throw CurlError(url_, vimo::format_string(bad_header, name));
  append_line(name + ": " + value);
}

void Request::Impl::append_line(const std::string& line) {
  curl_slist* list = curl_slist_append(headers_.get(), line.c_str());
  if (!list) throw std::bad_alloc();
  // libcurl appended to the list it was given and answers its head.
  (void)headers_.release();
  headers_.reset(list);
}

void Request::Impl::set_cookie(const std::string& name, const std::string& value) {
  VIMO_LOG(3, "%s: cookie %s", *this, name);
  if (!clean_header_text(name) || !clean_header_text(value))
    throw vimo::Error(vimo::format_string(cookie_failure, "line break in the cookie"));
  // A cookie without domain goes to every host this handle talks to.
  std::string const line = "Set-Cookie: " + name + "=" + value;
  CURLcode const code = curl_easy_setopt(handle_, CURLOPT_COOKIELIST, line.c_str());
  if (code != CURLE_OK)
    throw vimo::Error(vimo::format_string(cookie_failure, curl_easy_strerror(code)));
}

void Request::Impl::resume() {
  CURLcode const code = curl_easy_pause(handle_, CURLPAUSE_CONT);
  if (code != CURLE_OK) throw CurlError(url_, curl_easy_strerror(code), code);
}

curl_socket_t Request::Impl::open_socket(void* impl, curlsocktype purpose, curl_sockaddr* address) {
  auto* const self = static_cast<Impl*>(impl);
  if (!self->service_) return CURL_SOCKET_BAD;
  curl_socket_t const s = self->service_->open_socket(purpose, *address);
  VIMO_LOG(2, "%s: opened socket %s", *self, s);
  return s;
}

int Request::Impl::close_socket(void* service, curl_socket_t handle) {
  VIMO_LOG(2, "close socket %s", handle);
  static_cast<CurlService*>(service)->close_socket(handle);
  return 0;
}

vimo::Buffer Request::Impl::take_response() {
  VIMO_ASSERT_MSG(done_, "%s: response taken before the end of the transfer", *this);
  vimo::ReadOnlyWeakBuffer const unread(reinterpret_cast<const vimo::Byte*>(gptr()),
                                        static_cast<Size>(egptr() - gptr()));
  vimo::Buffer body = received_.take(unread);
  setg(nullptr, nullptr, nullptr);
  return body;
}

unsigned long Request::Impl::note_proxy_challenge() {
  long offered = 0;
  if (!proxied_ || curl_easy_getinfo(handle_, CURLINFO_PROXYAUTH_AVAIL, &offered) != CURLE_OK ||
      offered == 0)
    return 0;
  service_->proxy_schemes().challenged(*config_.proxy, static_cast<unsigned long>(offered));
  return static_cast<unsigned long>(offered);
}

bool Request::Impl::ask_again_in_new_scheme(CURLcode code) {
  unsigned long const offered = note_proxy_challenge();
  // Refused in the scheme the proxy asked for before, which it no longer
  // offers: libcurl may not answer in another one.
  if (offered == 0 || (offered & proxy_auth_) != 0 || asked_again_ || callback_error_ ||
      code == CURLE_SEND_FAIL_REWIND || !proxy_refused(code))
    return false;
  // Only a body still whole can go again, and only an answer nobody read
  // can be forgotten.
  if ((config_.stream && streamed_ != 0) || response_handed_) return false;
  unsigned long const wanted = service_->proxy_schemes().wanted(*config_.proxy);
  if (curl_easy_setopt(handle_, CURLOPT_PROXYAUTH, wanted) != CURLE_OK) return false;
  VIMO_LOG(2, "%s: the proxy %s changed its scheme: asked again", *this, *config_.proxy);
  proxy_auth_ = wanted;
  asked_again_ = true;
  body_sent_ = 0;
  piece_sent_ = 0;
  headers_read_ = interim_block_ = false;
  too_large_ = false;
  received_.discard();
  direct_.filled = 0;
  data_available_.close();
  return true;
}

void Request::Impl::complete(CURLcode code) {
  VIMO_LOG(2, "%s: transfer ended with code %s", *this, static_cast<int>(code));
  long status = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  status_ = static_cast<std::int32_t>(status);
  Request& request = *owner_;
  if (code != CURLE_OK && callback_error_) {
    VIMO_WARNING("%s: failed in a callback: %s", *this, vimo::exception_string(callback_error_));
    request.raise(callback_error_);
  } else if (code != CURLE_SEND_FAIL_REWIND && proxy_refused(code)) {
    // libcurl gave up: the credentials it had (if any) were refused, and
    // asking again with the same ones cannot succeed.
    bool const given = !config_.proxy->username.empty();
    VIMO_WARNING("%s: the proxy %s refused the request (%s)", *this, *config_.proxy,
                 given ? "credentials refused" : "no credentials");
    request._raise<ProxyAuthError>(url_, given);
  } else if (code != CURLE_OK) {
    raise_transfer_error(code);
  } else if (config_.expected_status && status_ != *config_.expected_status) {
    std::string const message =
        vimo::format_string(status_mismatch, status_, *config_.expected_status);
    VIMO_WARNING("%s: %s", *this, message);
    request._raise<CurlError>(url_, message);
  } else if (status_ == 0) {
    VIMO_WARNING("%s: %s", *this, no_status);
    request._raise<CurlError>(url_, no_status);
  } else
    VIMO_LOG(2, "%s: status %s", *this, status_);
  std::exception_ptr const error = request.exception();
  done_ = true;
  request.wake_all();
  // Waking hands the error over once; later waits must get it too.
  if (error) request.raise(error);
  data_available_.open();
  // A writer waiting to hand over a piece must not wait for ever.
  piece_taken_.signal();
}

bool Request::Impl::proxy_refused(CURLcode code) const {
  if (!proxied_) return false;
  long status = 0;
  long connect_status = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(handle_, CURLINFO_HTTP_CONNECTCODE, &connect_status);
  // A 407 is the final answer only when the transfer ended there: one that
  // failed after it (the proxy closed the connection the credentials were
  // to be sent again on) is that failure, and may be tried again.
  return (code == CURLE_OK && status == status_proxy_auth) || connect_status == status_proxy_auth;
}

void Request::Impl::raise_transfer_error(CURLcode code) {
  Request& request = *owner_;
  std::string const message = std::string(curl_easy_strerror(code)) + ": " + error_buffer_.data();
  VIMO_WARNING("%s: %s", *this, message);
  switch (code) {
    case CURLE_GOT_NOTHING:
      request._raise<EmptyReplyError>(url_);
      return;
    case CURLE_OPERATION_TIMEDOUT: {
      bool const stalled = message.find(low_speed_phrase) != std::string::npos;
      sched::OptionalDuration limit = stalled ? config_.stall_timeout : config_.timeout;
      if (!limit) limit = stalled ? config_.timeout : config_.stall_timeout;
      // libcurl's own connection limit, when neither of ours is set.
      request._raise<TimeoutError>(url_, limit ? *limit : sched::Duration(0));
      return;
    }
    case CURLE_SEND_FAIL_REWIND:
      request._raise<CurlError>(url_, body_not_resent, code);
      return;
    case CURLE_COULDNT_RESOLVE_HOST:
      request._raise<ResolveError>(url_);
      return;
    case CURLE_WRITE_ERROR:
      if (too_large_) {
        request._raise<TooLargeError>(url_, received_.limit());
        return;
      }
      request._raise<CurlError>(url_, message, code);
      return;
    default:
      request._raise<CurlError>(url_, message, code);
  }
}

}  // namespace http
