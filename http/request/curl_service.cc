#include "http/request/curl_service.hh"

#include <cstdlib>
#include <new>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/post.hpp>

#include "http/request/detail/request_impl.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("http.CurlService");

namespace http {

namespace {
constexpr char multi_failure[] = "%s: %s";
constexpr char multi_option_context[] = "libcurl multi option";

// libcurl's global state is set up once per process, before the first
// driver exists, and torn down at exit.
void curl_global() {
  struct Global {
    Global() {
      if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) throw std::bad_alloc();
      std::atexit(&curl_global_cleanup);
    }
  };
  static Global const global;
}

/// Whether `handle` is ready for `events` at this moment. The reactor
/// reports readiness as it changes: a wait started after the socket became
/// ready (bytes that libcurl left unread, or that came while no wait was
/// started) would wait for the next change, and with none to come, for
/// libcurl's next timer, up to a second later.
bool ready_now(curl_socket_t handle, short events) {
  pollfd p{handle, events, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (events | POLLERR | POLLHUP)) != 0;
}
}  // namespace

const char* poll_name(int what) {
  switch (what) {
    case CURL_POLL_NONE:
      return "none";
    case CURL_POLL_IN:
      return "in";
    case CURL_POLL_OUT:
      return "out";
    case CURL_POLL_INOUT:
      return "inout";
    case CURL_POLL_REMOVE:
      return "remove";
  }
  vimo::unreachable();
}

/*-----------.
| CurlSocket |
`-----------*/

CurlSocket::CurlSocket(boost::asio::io_context& io, curl_socket_t handle, bool owned)
    : descriptor(io), handle(handle), owned(owned) {
  struct stat status {};
  if (::fstat(handle, &status) == 0) {
    device_ = status.st_dev;
    inode_ = status.st_ino;
  }
  this->descriptor.assign(handle);
}

bool CurlSocket::current() const {
  struct stat status {};
  return ::fstat(this->handle, &status) == 0 && status.st_dev == device_ && status.st_ino == inode_;
}

CurlSocket::~CurlSocket() { this->close(); }

void CurlSocket::close() {
  if (!this->descriptor.is_open()) return;
  ++this->generation;
  this->read_wanted = this->write_wanted = false;
  boost::system::error_code ignored;
  if (this->owned && this->current())
    this->descriptor.close(ignored);
  else
    // Someone else's descriptor (libcurl's, or a number libcurl freed
    // itself and that names another file now): stop watching, leave it open.
    this->descriptor.release();
}

/*------------.
| CurlService |
`------------*/

boost::asio::io_context::id CurlService::id;

CurlService::CurlService(boost::asio::io_context& io)
    : boost::asio::io_context::service(io),
      multi_(nullptr),
      requests_(10),
      sockets_(10),
      io_(io),
      timer_(io) {
  curl_global();
  multi_ = curl_multi_init();
  if (!multi_) throw std::bad_alloc();
  try {
    multi_setopt(CURLMOPT_SOCKETDATA, this);
    multi_setopt(CURLMOPT_TIMERDATA, this);
    multi_setopt(CURLMOPT_SOCKETFUNCTION, &CurlService::socket_callback);
    multi_setopt(CURLMOPT_TIMERFUNCTION, &CurlService::timer_callback);
    // libcurl's default cache follows the transfers registered at the moment
    // a connection comes back: between a request's end and the next one's
    // start that is few, and connections still wanted would be closed.
    multi_setopt(CURLMOPT_MAXCONNECTS, static_cast<long>(limits::cached_connections));
  } catch (...) {
    curl_multi_cleanup(multi_);
    multi_ = nullptr;
    throw;
  }
}

template <class T>
void CurlService::multi_setopt(CURLMoption option, T value) {
  CURLMcode const code = curl_multi_setopt(multi_, option, value);
  if (code != CURLM_OK)
    throw CurlError(multi_option_context,
                    vimo::format_string(multi_failure, *this, curl_multi_strerror(code)));
}

CurlService::~CurlService() { this->shutdown(); }

CurlService& CurlService::get(boost::asio::io_context& io) {
  return boost::asio::use_service<CurlService>(io);
}

void CurlService::shutdown() {
  if (!multi_) return;
  VIMO_LOG(2, "%s: shut down with %s transfers", *this, requests_.size());
  boost::system::error_code ignored;
  timer_pending_ = false;
  timer_.cancel(ignored);
  // Requests that outlive their I/O service must not call back into it.
  for (auto const& entry : requests_) {
    curl_multi_remove_handle(multi_, entry.first);
    entry.second->service_ended();
  }
  requests_.clear();
  for (CURL* easy : pool_) curl_easy_cleanup(easy);
  pool_.clear();
  // Closing its cached connections, libcurl calls close_socket: the table
  // must still hold them.
  CURLMcode const code = curl_multi_cleanup(multi_);
  multi_ = nullptr;
  for (auto const& entry : sockets_) entry.second->close();
  sockets_.clear();
  VIMO_ASSERT(code == CURLM_OK);
}

void CurlService::print(std::ostream& out) const {
  out << "CurlService(" << static_cast<const void*>(this) << ")";
}

CURL* CurlService::easy_handle() {
  if (pool_.empty()) return curl_easy_init();
  CURL* const easy = pool_.back();
  pool_.pop_back();
  return easy;
}

void CurlService::recycle(CURL* easy, bool lent) {
  if (lent || !multi_ || pool_.size() >= limits::pooled_handles) {
    curl_easy_cleanup(easy);
    return;
  }
  // The next request must find nothing of this one: no cookie, no option.
  curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
  // libcurl's reset forgets the list of cookie files without freeing it:
  // emptying it first keeps the pooled handle from leaking it.
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, static_cast<const char*>(nullptr));
  curl_easy_reset(easy);
  try {
    pool_.push_back(easy);
  } catch (const std::bad_alloc&) {
    curl_easy_cleanup(easy);
  }
}

bool CurlService::registered(const Request::Impl& request) const {
  return requests_.count(request.handle()) != 0;
}

void CurlService::add(Request::Impl& request) {
  VIMO_LOG_SCOPE(2, "%s: add %s", *this, request);
  CURL* const easy = request.handle();
  VIMO_ASSERT_MSG(!requests_.count(easy), "%s: %s added twice", *this, request);
  CURLMcode code = curl_multi_add_handle(multi_, easy);
  if (code != CURLM_OK)
    throw CurlError(request.url(),
                    vimo::format_string(multi_failure, *this, curl_multi_strerror(code)));
  // Recorded once libcurl holds it: a refused handle leaves nothing behind.
  requests_.emplace(easy, &request);
  int running = 0;
  code = curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
  if (code != CURLM_OK)
    throw CurlError(request.url(),
                    vimo::format_string(multi_failure, *this, curl_multi_strerror(code)));
  this->check_messages();
}

void CurlService::remove(Request::Impl& request) {
  CURL* const easy = request.handle();
  VIMO_ASSERT_MSG(requests_.count(easy), "%s: %s is not registered", *this, request);
  VIMO_LOG_SCOPE(2, "%s: remove %s", *this, request);
  CURLMcode const code = curl_multi_remove_handle(multi_, easy);
  requests_.erase(easy);
  VIMO_ASSERT(code == CURLM_OK);
}

void CurlService::check_messages() {
  VIMO_LOG_SCOPE(3, "%s: check messages", *this);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    auto const it = requests_.find(message->easy_handle);
    VIMO_ASSERT_MSG(it != requests_.end(), "%s: message for an unknown transfer", *this);
    Request::Impl& impl = *it->second;
    if (message->msg == CURLMSG_DONE) {
      CURLcode const result = message->data.result;
      VIMO_LOG(2, "%s: %s done with code %s", *this, impl, static_cast<int>(result));
      // The message lives in libcurl: read it fully before calling back.
      impl.complete(result);
      this->remove(impl);
    } else
      VIMO_WARNING("%s: unexpected message %s for %s", *this, static_cast<int>(message->msg), impl);
  }
}

curl_socket_t CurlService::open_socket(curlsocktype purpose, const curl_sockaddr& address) {
  if (purpose != CURLSOCKTYPE_IPCXN || (address.family != AF_INET && address.family != AF_INET6))
    return CURL_SOCKET_BAD;
  int const s = ::socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
  if (s < 0) {
    VIMO_WARNING("%s: unable to open a socket: %s", *this, std::strerror(errno));
    return CURL_SOCKET_BAD;
  }
  auto const known = sockets_.find(s);
  if (known != sockets_.end()) {
    // The number was closed without our close callback (libcurl's own
    // descriptors, and connection attempts it drops with a plain close): the
    // entry is stale and the number now names the new socket, which stays
    // open. Nothing may be thrown here: this runs inside libcurl.
    if (known->second->owned)
      VIMO_WARNING("%s: socket %s was closed without the close-socket callback", *this, s);
    known->second->owned = false;
    known->second->close();
    sockets_.erase(known);
  }
  try {
    sockets_.emplace(s, std::make_shared<CurlSocket>(io_, s, true));
  } catch (const std::exception& e) {
    VIMO_WARNING("%s: unable to watch socket %s: %s", *this, s, e.what());
    ::close(s);
    return CURL_SOCKET_BAD;
  }
  return s;
}

void CurlService::close_socket(curl_socket_t handle) {
  auto const it = sockets_.find(handle);
  if (it == sockets_.end()) {
    // Called from inside libcurl: no exception may cross it.
    VIMO_ERROR("%s: closing unknown socket %s", *this, handle);
    return;
  }
  it->second->close();
  sockets_.erase(it);
}

int CurlService::socket_callback(CURL* easy, curl_socket_t s, int what, void* user, void*) {
  auto& self = *static_cast<CurlService*>(user);
  try {
    self.on_socket(easy, s, what);
    return 0;
  } catch (...) {
    // No exception may cross libcurl; -1 makes it fail the transfers.
    VIMO_ERROR("%s: unable to watch socket %s: %s", self, s, vimo::exception_string());
    return -1;
  }
}

void CurlService::on_socket(CURL* easy, curl_socket_t s, int what) {
  auto const request = requests_.find(easy);
  if (request == requests_.end()) {
    VIMO_ERROR("%s: socket %s of unknown transfer %s", *this, s, static_cast<const void*>(easy));
    return;
  }
  VIMO_LOG_SCOPE(3, "%s: %s wants socket %s: %s", *this, *request->second, s, poll_name(what));
  auto it = sockets_.find(s);
  if (it != sockets_.end() && !it->second->owned && !it->second->current()) {
    // Closed elsewhere and reused since: the old watch is stale. Sockets we
    // opened are closed only through our close-socket callback, which ends
    // their watch, so only libcurl's own descriptors need the check.
    VIMO_WARNING("%s: socket %s was closed without the close-socket callback", *this, s);
    it->second->close();
    sockets_.erase(it);
    it = sockets_.end();
  }
  if (it == sockets_.end()) {
    if (what == CURL_POLL_REMOVE || what == CURL_POLL_NONE) return;
    // libcurl's own descriptors (its resolver's wake-up pipe) are watched
    // without being ours to close.
    it = sockets_.emplace(s, std::make_shared<CurlSocket>(io_, s, false)).first;
  }
  std::shared_ptr<CurlSocket> const sock = it->second;
  if (!sock->owned && what == CURL_POLL_REMOVE) {
    sock->close();
    sockets_.erase(it);
    return;
  }
  ++sock->generation;
  boost::system::error_code ignored;
  sock->descriptor.cancel(ignored);
  sock->read_pending = sock->write_pending = false;
  sock->read_wanted = (what & CURL_POLL_IN) != 0 && what != CURL_POLL_REMOVE;
  sock->write_wanted = (what & CURL_POLL_OUT) != 0 && what != CURL_POLL_REMOVE;
  this->wait_write(sock);
  this->wait_read(sock);
}

void CurlService::wait_read(const std::shared_ptr<CurlSocket>& sock) {
  if (!sock->read_wanted || sock->read_pending || !sock->descriptor.is_open()) return;
  VIMO_LOG(3, "%s: watch socket %s for reading", *this, sock->handle);
  sock->read_pending = true;
  wait_ready(sock, CURL_CSELECT_IN);
}

void CurlService::wait_write(const std::shared_ptr<CurlSocket>& sock) {
  if (!sock->write_wanted || sock->write_pending || !sock->descriptor.is_open()) return;
  VIMO_LOG(3, "%s: watch socket %s for writing", *this, sock->handle);
  sock->write_pending = true;
  wait_ready(sock, CURL_CSELECT_OUT);
}

void CurlService::wait_ready(const std::shared_ptr<CurlSocket>& sock, int direction) {
  auto ready = [this, sock, direction,
                generation = sock->generation](const boost::system::error_code& error) {
    this->on_ready(sock, direction, generation, error);
  };
  const bool in = direction == CURL_CSELECT_IN;
  if (ready_now(sock->handle, in ? POLLIN : POLLOUT)) {
    // Ready already: handed to libcurl from the loop, as a wait's end would
    // be (a change of libcurl's wishes meanwhile makes it stale).
    boost::asio::post(io_, [ready] { ready(boost::system::error_code()); });
    return;
  }
  sock->descriptor.async_wait(in ? boost::asio::posix::descriptor_base::wait_read
                                 : boost::asio::posix::descriptor_base::wait_write,
                              std::move(ready));
}

void CurlService::on_ready(const std::shared_ptr<CurlSocket>& sock, int direction,
                           std::uint64_t generation, const boost::system::error_code& error) {
  // A wait libcurl's later wishes replaced, or one canceled with them.
  if (generation != sock->generation || error == boost::asio::error::operation_aborted) return;
  (direction == CURL_CSELECT_IN ? sock->read_pending : sock->write_pending) = false;
  if (error) {
    VIMO_WARNING("%s: socket %s failed: %s", *this, sock->handle, error.message());
    this->socket_action(sock->handle, CURL_CSELECT_ERR);
  } else {
    VIMO_LOG_SCOPE(3, "%s: socket %s ready: %s", *this, sock->handle, poll_name(direction));
    this->socket_action(sock->handle, direction);
  }
  // libcurl speaks up only when its wishes change: a socket it still wants
  // is watched again here.
  if (generation == sock->generation) {
    if (direction == CURL_CSELECT_IN)
      this->wait_read(sock);
    else
      this->wait_write(sock);
  }
}

void CurlService::socket_action(curl_socket_t s, int direction) {
  int running = 0;
  CURLMcode const code = curl_multi_socket_action(multi_, s, direction, &running);
  this->check_messages();
  VIMO_ASSERT_MSG(code == CURLM_OK, "%s: socket action failed: %s", *this,
                  curl_multi_strerror(code));
}

int CurlService::timer_callback(CURLM*, long timeout_ms, void* user) {
  auto& self = *static_cast<CurlService*>(user);
  boost::system::error_code ignored;
  if (timeout_ms < 0) {
    VIMO_LOG(3, "%s: timer off", self);
    self.timer_pending_ = false;
    self.timer_.cancel(ignored);
    return 0;
  }
  VIMO_LOG(3, "%s: timer in %s ms", self, timeout_ms);
  try {
    self.due_ =
        boost::asio::steady_timer::clock_type::now() + std::chrono::milliseconds(timeout_ms);
    // A wait that ends sooner stays, and waits again for the deadline when
    // it ends: deadlines that only move later, as they do with every
    // request, cost no new wait.
    if (self.timer_pending_ && self.timer_.expiry() <= self.due_) return 0;
    self.timer_.expires_at(self.due_);
    self.timer_pending_ = true;
    self.timer_.async_wait(
        [&self](const boost::system::error_code& error) { self.on_timer(error); });
    return 0;
  } catch (...) {
    VIMO_ERROR("%s: unable to set the timer: %s", self, vimo::exception_string());
    return -1;
  }
}

void CurlService::on_timer(const boost::system::error_code& error) {
  if (error == boost::asio::error::operation_aborted) return;
  timer_pending_ = false;
  if (boost::asio::steady_timer::clock_type::now() < due_) {
    // Set for an earlier deadline that libcurl moved later since.
    timer_.expires_at(due_);
    timer_pending_ = true;
    timer_.async_wait([this](const boost::system::error_code& e) { this->on_timer(e); });
    return;
  }
  VIMO_ASSERT_MSG(!error, "%s: timer failed: %s", *this, error.message());
  VIMO_LOG_SCOPE(3, "%s: timer expired", *this);
  this->socket_action(CURL_SOCKET_TIMEOUT, 0);
}

}  // namespace http
