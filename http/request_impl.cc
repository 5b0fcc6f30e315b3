/*
 * Sets up a libcurl easy handle for one HTTP request, starts it and releases it. The constructor
 * turns the configuration into options and registers static callbacks that get the object's
 * address, so the object must not move while the handle lives. Configured cookies and headers wait
 * until start, which adds them, sets the URL and passes the handle to the CurlService. Headers
 * gather in one list that libcurl only borrows, so it must outlive the transfer. The destructor
 * takes the handle out of the service before cleaning it up.
 */
#include "http/detail/request_impl.hh"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <sys/socket.h>

#include "http/curl_service.hh"
#include "sched/scheduler.hh"
#include "vimo/assert.hh"
#include "vimo/format.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("http.Request.Impl");

namespace http {

namespace {

constexpr char init_failure[] = "unable to create a libcurl easy handle";
constexpr char cookie_failure[] = "unable to set a cookie: %s";
constexpr char bad_header[] = "header %s holds a line break or a zero byte";
constexpr char masked_value[] = "<masked>";
// What libcurl may be steered to by a URL: nothing but HTTP and HTTPS.
constexpr char allowed_protocols[] = "http,https";

// Rounds down, but never below 1, because libcurl reads a timeout of 0 as no limit: 2.9 seconds
// become 2, and 400 milliseconds become 1.
long whole_seconds(sched::Duration duration) {
  auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  return static_cast<long>(std::max<std::int64_t>(seconds, 1));
}

bool clean_header_text(const std::string& text) {
  // The explicit length 3 brings the zero byte into the set; built from the bare literal, the
  // string would stop before it.
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace

// Secrets never reach the log: credentials, cookies and session tokens are
// written as a placeholder.
std::string loggable_header_value(const std::string& name, const std::string& value) {
  // Header names ignore case, so the tests run on a lower-case copy. The unsigned char parameter
  // matters, as std::tolower is undefined for negative values.
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Three names must match in full, while "token" and "secret" count anywhere in the name:
  // "X-Auth-Token" is masked.
  if (lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
      lower.find("token") != std::string::npos || lower.find("secret") != std::string::npos)
    return masked_value;
  return value;
}

Request::Impl::Impl(Request& request, const std::string& url, Method method,
                    Configuration configuration)
    : _request(&request),
      _config(std::move(configuration)),
      _data_available("response data"),
      _piece_taken("body piece taken"),
      _service(&CurlService::get(sched::scheduler().io_service())),
      _url(url),
      _method(method),
      _handle(curl_easy_init()),
      _error_buffer() {
  if (!this->_handle) throw CurlError(url, init_failure);
  try {
    this->setopt(CURLOPT_ERRORBUFFER, this->_error_buffer.data());
    this->setopt(CURLOPT_HTTP_VERSION,
                 this->_config.version == 1 ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_1_0);
    this->setopt(CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    this->setopt(CURLOPT_PROTOCOLS_STR, allowed_protocols);
    // Keeps libcurl from using signals for its timeouts, which is unsafe in a process with several
    // threads.
    this->setopt(CURLOPT_NOSIGNAL, 1L);
    auto const& proxy = this->_config.proxy;
    if (proxy && proxy->type != Proxy::Type::none && !proxy->host.empty() && proxy->port != 0) {
      this->setopt(CURLOPT_PROXY, proxy->host.c_str());
      this->setopt(CURLOPT_PROXYPORT, static_cast<long>(proxy->port));
      this->setopt(CURLOPT_PROXYTYPE, proxy->type == Proxy::Type::socks
                                          ? static_cast<long>(CURLPROXY_SOCKS5)
                                          : static_cast<long>(CURLPROXY_HTTP));
      if (!proxy->username.empty()) this->setopt(CURLOPT_PROXYUSERNAME, proxy->username.c_str());
      if (!proxy->password.empty()) this->setopt(CURLOPT_PROXYPASSWORD, proxy->password.c_str());
      this->setopt(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    }
    // Limits the whole transfer, body included; 0 means no limit.
    this->setopt(CURLOPT_TIMEOUT,
                 this->_config.timeout ? whole_seconds(*this->_config.timeout) : 0L);
    if (this->_config.stall_timeout) {
      // Fails a transfer that stays below 1 byte a second for this long, so a slow one that keeps
      // moving goes on.
      this->setopt(CURLOPT_LOW_SPEED_TIME, whole_seconds(*this->_config.stall_timeout));
      this->setopt(CURLOPT_LOW_SPEED_LIMIT, 1L);
    }
    // The server certificate is always checked against the trusted
    // authorities; only the host-name check may be turned off.
    this->setopt(CURLOPT_SSL_VERIFYPEER, 1L);
    // libcurl wants 2 here to match the certificate's name against the host; 0 skips that match.
    this->setopt(CURLOPT_SSL_VERIFYHOST, this->_config.ssl_verify_host ? 2L : 0L);
    if (!this->_config.ca_file.empty()) this->setopt(CURLOPT_CAINFO, this->_config.ca_file.c_str());
    // Picks the verb only. For a body held in memory, finalize sets the size later and switches
    // GET and DELETE to an upload if there are bytes to send.
    switch (method) {
      case DELETE:
        this->setopt(CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
      case GET:
        this->setopt(CURLOPT_HTTPGET, 1L);
        break;
      case POST:
        this->setopt(CURLOPT_POST, 1L);
        break;
      case PUT:
        this->setopt(CURLOPT_UPLOAD, 1L);
        break;
    }
    this->setopt(CURLOPT_OPENSOCKETFUNCTION, &Impl::open_socket);
    this->setopt(CURLOPT_OPENSOCKETDATA, this);
    this->setopt(CURLOPT_CLOSESOCKETFUNCTION, &Impl::close_socket);
    // Gets the service and not this object, because a connection kept for reuse may be closed
    // after the request is gone.
    this->setopt(CURLOPT_CLOSESOCKETDATA, this->_service);
    this->setopt(CURLOPT_WRITEFUNCTION, &Impl::write_body);
    this->setopt(CURLOPT_WRITEDATA, this);
    this->setopt(CURLOPT_READFUNCTION, &Impl::read_body);
    this->setopt(CURLOPT_READDATA, this);
    this->setopt(CURLOPT_HEADERFUNCTION, &Impl::header_line);
    this->setopt(CURLOPT_HEADERDATA, this);
    // libcurl calls the progress callback only while this option is 0.
    this->setopt(CURLOPT_NOPROGRESS, 0L);
    this->setopt(CURLOPT_XFERINFOFUNCTION, &Impl::report_progress);
    this->setopt(CURLOPT_XFERINFODATA, this);
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the handle is released
    // here.
    curl_easy_cleanup(this->_handle);
    throw;
  }
}

Request::Impl::~Impl() {
  VIMO_LOG_SCOPE(2, "%s: destroyed", *this);
  // libcurl requires a handle to leave its multi handle before cleanup. The list in _headers is a
  // member and so is freed after the cleanup below, when libcurl no longer refers to it.
  if (this->_service && this->_service->registered(*this)) this->_service->remove(*this);
  curl_easy_cleanup(this->_handle);
}

void Request::Impl::print(std::ostream& out) const {
  // The handle's address tells apart requests with the same verb and URL in the log.
  out << "Request(" << this->_method << " " << this->_url << ", "
      << static_cast<const void*>(this->_handle) << ")";
}

// Runs once per request. For a body held in memory finalize calls it, after adding Content-Length.
void Request::Impl::start() {
  VIMO_ASSERT(!this->_started);
  if (!this->_query.empty()) this->_url += "?" + this->_query;
  this->setopt(CURLOPT_URL, this->_url.c_str());
  for (auto const& cookie : this->_config.cookies) this->set_cookie(cookie.first, cookie.second);
  for (auto const& header : this->_config.headers) this->add_header(header.first, header.second);
  // libcurl stores the pointer and copies nothing, so the list is handed over after the configured
  // headers are in; an empty list would have been passed as null.
  this->setopt(CURLOPT_HTTPHEADER, this->_headers.get());
  this->_started = true;
  VIMO_ASSERT_MSG(this->_service, "%s: started after its I/O service ended", *this);
  this->_service->add(*this);
}

void Request::Impl::add_header(const std::string& name, const std::string& value) {
  VIMO_LOG(3, "%s: header %s: %s", *this, name, loggable_header_value(name, value));
  // Outside text in a header must not start a header or a body of its own.
  if (!clean_header_text(name) || !clean_header_text(value))
    throw CurlError(this->_url, vimo::format_string(bad_header, name));
  std::string const line = name + ": " + value;
  curl_slist* list = curl_slist_append(this->_headers.get(), line.c_str());
  if (!list) throw std::bad_alloc();
  // Appending returns the head of the same list, so the old pointer is released first; reset alone
  // would free the list it is about to hold. On failure the exception comes earlier and the old
  // list stays owned.
  this->_headers.release();
  this->_headers.reset(list);
}

void Request::Impl::suppress_header(const std::string& name) {
  VIMO_LOG(3, "%s: suppress header %s", *this, name);
  // A name with nothing after the colon tells libcurl to leave out a header it would add by
  // itself, such as "Expect:".
  std::string const line = name + ":";
  curl_slist* list = curl_slist_append(this->_headers.get(), line.c_str());
  if (!list) throw std::bad_alloc();
  this->_headers.release();
  this->_headers.reset(list);
}

void Request::Impl::set_cookie(const std::string& name, const std::string& value) {
  VIMO_LOG(3, "%s: cookie %s", *this, name);
  if (!clean_header_text(name) || !clean_header_text(value))
    throw vimo::Exception(vimo::format_string(cookie_failure, "line break in the cookie"));
  // A cookie without domain goes to every host this handle talks to.
  std::string const line = "Set-Cookie: " + name + "=" + value;
  CURLcode const code = curl_easy_setopt(this->_handle, CURLOPT_COOKIELIST, line.c_str());
  if (code != CURLE_OK)
    throw vimo::Exception(vimo::format_string(cookie_failure, curl_easy_strerror(code)));
}

curl_socket_t Request::Impl::open_socket(void* data, curlsocktype purpose, curl_sockaddr* address) {
  auto* const self = static_cast<Impl*>(data);
  // CURL_SOCKET_BAD makes libcurl give up the connection attempt, so a request whose service has
  // ended opens nothing.
  if (!self->_service) return CURL_SOCKET_BAD;
  curl_socket_t const s = self->_service->open_socket(purpose, *address);
  VIMO_LOG(2, "%s: opened socket %s", *self, s);
  return s;
}

int Request::Impl::close_socket(void* data, curl_socket_t handle) {
  VIMO_LOG(2, "close socket %s", handle);
  static_cast<CurlService*>(data)->close_socket(handle);
  return 0;
}

}  // namespace http
