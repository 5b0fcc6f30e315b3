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

/// Whether `handle` takes bytes (or has failed) at this moment.
bool writable_now(curl_socket_t handle) {
  pollfd p{handle, POLLOUT, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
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

void CurlSocket::withdraw_waits() {
  if (!this->read_pending && !this->write_pending) return;
  ++this->generation;
  this->read_pending = this->write_pending = false;
  boost::system::error_code ignored;
  this->descriptor.cancel(ignored);
}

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
  timer_pending_ = timer_wanted_ = false;
  timer_.cancel(ignored);
  // Requests that outlive their I/O service must not call back into it.
  for (auto const& entry : requests_) {
    curl_multi_remove_handle(multi_, entry.first);
    entry.second->service_ended();
  }
  requests_.clear();
  for (Kept const& kept : pool_) curl_easy_cleanup(kept.easy);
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

CURL* CurlService::easy_handle(const detail::HandleShape* wanted, bool& kept, bool& shaped) {
  kept = shaped = false;
  if (pool_.empty()) return curl_easy_init();
  // The latest of the wanted shape, else the latest.
  auto found = pool_.end() - 1;
  if (wanted)
    for (auto it = pool_.rbegin(); it != pool_.rend(); ++it)
      if (it->shape && *it->shape == *wanted) {
        found = std::prev(it.base());
        shaped = true;
        break;
      }
  CURL* const easy = found->easy;
  kept = found->cookie_engine;
  bool const reset = !shaped && found->shape;
  pool_.erase(found);
  // Options of another shape: nothing of them may reach this request.
  if (reset) {
    forget_options(easy);
    kept = false;
  }
  return easy;
}

void CurlService::recycle(CURL* easy, bool lent, const detail::HandleShape* shape) {
  if (lent || !multi_ || pool_.size() >= limits::pooled_handles) {
    curl_easy_cleanup(easy);
    return;
  }
  // The next request must find nothing of this one: no cookie, and no option
  // beyond its shape's, which the next request of that shape would set the
  // same. On a handle kept with its options the cookie engine stays on, its
  // store emptied, so that the next request does not build a store again.
  curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
  if (shape) {
    // What pointed into the request is gone with it.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  } else
    forget_options(easy);
  try {
    pool_.push_back(Kept{easy, shape ? std::optional<detail::HandleShape>(*shape) : std::nullopt,
                         shape != nullptr});
  } catch (const std::bad_alloc&) {
    curl_easy_cleanup(easy);
  }
}

void CurlService::forget_options(CURL* easy) {
  // libcurl keeps the list of cookie files from one transfer to the next,
  // and its reset forgets the list without freeing it: emptying it first
  // frees it (and the cookie store with it, which ends the cookie engine).
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, static_cast<const char*>(nullptr));
  curl_easy_reset(easy);
}

bool CurlService::registered(const Request::Impl& request) const {
  return requests_.count(request.handle()) != 0;
}

void CurlService::add(Request::Impl& request) {
  VIMO_LOG_SCOPE(2, "%s: add %s", *this, request);
  CURL* const easy = request.handle();
  VIMO_ASSERT_MSG(!requests_.count(easy), "%s: %s added twice", *this, request);
  adding_ = true;
  CURLMcode code = curl_multi_add_handle(multi_, easy);
  adding_ = false;
  if (code != CURLM_OK) {
    this->arm_timer();
    throw CurlError(request.url(),
                    vimo::format_string(multi_failure, *this, curl_multi_strerror(code)));
  }
  // Recorded once libcurl holds it: a refused handle leaves nothing behind.
  requests_.emplace(easy, &request);
  int running = 0;
  // The call libcurl asked for by registering the transfer (a deadline of
  // now) is this one; what it wants after it, it asks for inside, and should
  // it not, the deadline of now stands and is served from the loop.
  code = curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
  this->arm_timer();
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
  this->release_timer();
  VIMO_ASSERT(code == CURLM_OK);
}

bool CurlService::restart(Request::Impl& request) {
  CURL* const easy = request.handle();
  VIMO_LOG(2, "%s: restart %s", *this, request);
  curl_multi_remove_handle(multi_, easy);
  // libcurl asks for a call at once through the timer callback, served from
  // the loop.
  CURLMcode const code = curl_multi_add_handle(multi_, easy);
  if (code == CURLM_OK) return true;
  // Ended as before, and no longer libcurl's: the caller completes it.
  VIMO_WARNING("%s: %s not restarted: %s", *this, request, curl_multi_strerror(code));
  return false;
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
      if (impl.ask_again_in_new_scheme(result) && this->restart(impl)) continue;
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
  if (what == CURL_POLL_REMOVE) {
    // A connection kept for a later request: a wait still running on it
    // would run for as long as the connection stays idle, and keep the I/O
    // service from ever running out of work.
    VIMO_LOG(3, "%s: socket %s let go", *this, s);
    sock->read_wanted = sock->write_wanted = false;
    sock->withdraw_waits();
    return;
  }
  bool const read = (what & CURL_POLL_IN) != 0;
  bool const write = (what & CURL_POLL_OUT) != 0;
  if (read == sock->read_wanted && write == sock->write_wanted) return;
  // A wait for a direction libcurl no longer wants while it still uses the
  // socket is left to end: it then finds the wish gone and does nothing,
  // and one still running when the wish comes back serves it.
  sock->read_wanted = read;
  sock->write_wanted = write;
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
  if (direction == CURL_CSELECT_OUT) {
    // A socket is writable nearly always: a look first spares the reactor
    // a wait for writing, which would stay in the socket's registration and
    // wake the loop at every later change of it.
    if (writable_now(sock->handle)) {
      boost::asio::post(io_, [ready] { ready(boost::system::error_code()); });
      return;
    }
    sock->descriptor.async_wait(boost::asio::posix::descriptor_base::wait_write, std::move(ready));
    return;
  }
  // Each wait registers the socket anew with the reactor (it is
  // edge-triggered, and a new registration reports a socket that is ready
  // already), so bytes that libcurl left unread, or that came while no wait
  // ran, end the wait at once instead of waiting for the next change.
  sock->descriptor.async_wait(boost::asio::posix::descriptor_base::wait_read, std::move(ready));
}

void CurlService::on_ready(const std::shared_ptr<CurlSocket>& sock, int direction,
                           std::uint64_t generation, const boost::system::error_code& error) {
  // A wait withdrawn with its socket, or one that outlived it.
  if (generation != sock->generation || error == boost::asio::error::operation_aborted) return;
  bool const in = direction == CURL_CSELECT_IN;
  (in ? sock->read_pending : sock->write_pending) = false;
  // libcurl stopped wanting this direction while the wait ran.
  if (!(in ? sock->read_wanted : sock->write_wanted)) return;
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
    if (in)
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
  if (timeout_ms < 0) {
    VIMO_LOG(3, "%s: timer off", self);
    self.timer_wanted_ = false;
    self.release_timer();
    return 0;
  }
  VIMO_LOG(3, "%s: timer in %s ms", self, timeout_ms);
  try {
    self.timer_wanted_ = true;
    self.due_ =
        boost::asio::steady_timer::clock_type::now() + std::chrono::milliseconds(timeout_ms);
    if (!self.adding_) self.arm_timer();
    return 0;
  } catch (...) {
    VIMO_ERROR("%s: unable to set the timer: %s", self, vimo::exception_string());
    return -1;
  }
}

void CurlService::release_timer() {
  // While transfers run, a wait nobody wants is left to end (it finds nothing
  // wanted): canceling it would change the reactor's timer for every
  // request. With none left it must not keep the I/O service busy.
  if (!timer_pending_ || timer_wanted_ || !requests_.empty()) return;
  boost::system::error_code ignored;
  timer_pending_ = false;
  timer_.cancel(ignored);
}

void CurlService::arm_timer() {
  if (!timer_wanted_) return;
  if (due_ <= boost::asio::steady_timer::clock_type::now()) {
    // Due already (libcurl asks for a call at once when a transfer starts
    // or resumes): called from the loop, with no timer set.
    if (due_posted_) return;
    due_posted_ = true;
    boost::asio::post(io_, [this] {
      due_posted_ = false;
      if (multi_) this->on_due();
    });
    return;
  }
  // A wait that ends sooner stays, and waits again for the deadline when it
  // ends: deadlines that only move later, as they do with every request,
  // cost no new wait.
  if (timer_pending_ && timer_.expiry() <= due_) return;
  timer_.expires_at(due_);
  timer_pending_ = true;
  timer_.async_wait([this](const boost::system::error_code& error) { this->on_timer(error); });
}

void CurlService::on_timer(const boost::system::error_code& error) {
  if (error == boost::asio::error::operation_aborted) return;
  timer_pending_ = false;
  VIMO_ASSERT_MSG(!error, "%s: timer failed: %s", *this, error.message());
  this->on_due();
}

void CurlService::on_due() {
  if (!timer_wanted_) return;
  if (boost::asio::steady_timer::clock_type::now() < due_) {
    // Set for an earlier deadline that libcurl moved later since.
    this->arm_timer();
    return;
  }
  VIMO_LOG_SCOPE(3, "%s: timer expired", *this);
  // libcurl's timer is one-shot: it asks again for what it wants next.
  timer_wanted_ = false;
  this->socket_action(CURL_SOCKET_TIMEOUT, 0);
}

}  // namespace http
