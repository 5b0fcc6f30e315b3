#pragma once
// http/request/: requests on libcurl's multi interface as byte streams, escaping, masking.
// The libcurl multi driver of one I/O service.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <curl/curl.h>
#include <sys/types.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "http/request/detail/handle_shape.hh"
#include "http/request/proxy_schemes.hh"
#include "http/request/request.hh"
#include "vimo/core/printable.hh"

namespace http {

/// CurlSocket is one socket libcurl works on, watched for readiness on the
/// driver's I/O service. Sockets libcurl opened through the request's
/// open-socket callback are owned (closed here); others libcurl reports for
/// watching (its resolver's wake-up pipe) are only watched. libcurl may close
/// an owned socket itself, without the close-socket callback: the socket
/// remembers which open file it named, so that a number freed that way and
/// given to another file is never closed here.
class CurlSocket {
 public:
  CurlSocket(boost::asio::io_context& io, curl_socket_t handle, bool owned);
  ~CurlSocket();
  CurlSocket(const CurlSocket&) = delete;
  CurlSocket& operator=(const CurlSocket&) = delete;

  /// Stops watching; closes the socket when it is owned and its number
  /// still names the socket it was given. Idempotent.
  void close();
  /// Ends the waits that are running, as if none had begun: libcurl has
  /// let the socket go (a connection kept for later, idle).
  void withdraw_waits();
  /// Whether the number still names the open file it named when watching
  /// began (false once it was closed elsewhere, even if reused since).
  bool current() const;

  boost::asio::posix::stream_descriptor descriptor;
  curl_socket_t handle;
  bool owned;
  bool read_wanted = false;
  bool write_wanted = false;
  bool read_pending = false;
  bool write_pending = false;
  /// Bumped when watching ends: a wait started earlier that completes
  /// afterwards is stale and does nothing.
  std::uint64_t generation = 0;

 private:
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

/// CurlService is the I/O-service service that runs every HTTP transfer of
/// one `boost::asio::io_context` through one libcurl multi handle: libcurl
/// names the sockets to watch and when to wake it, the driver watches those
/// sockets and one steady timer, and calls `curl_multi_socket_action` when
/// one of them is ready. No thread, no polling.
///
/// Everything runs on the thread that runs the I/O service (the engine
/// thread); no lock is taken.
///
///     auto& driver = http::CurlService::get(sched::scheduler().io_service());
class CurlService : public boost::asio::io_context::service, public vimo::Printable {
 public:
  static boost::asio::io_context::id id;

  explicit CurlService(boost::asio::io_context& io);
  ~CurlService() override;

  /// The driver of io, created on first use (which also initialises libcurl
  /// once per process; std::bad_alloc when that fails, http::CurlError when
  /// libcurl refuses the driver's multi options).
  static CurlService& get(boost::asio::io_context& io);

  /// Registers the request's easy handle and starts its transfer. Raises
  /// http::CurlError when libcurl refuses it.
  void add(Request::Impl& request);
  /// Withdraws the request's transfer; no completion is delivered for it.
  void remove(Request::Impl& request);
  /// Hands every finished transfer to its request and withdraws it.
  void check_messages();
  /// Starts the transfer of a registered request again, from the start;
  /// false (the transfer stays ended) when libcurl refuses it.
  bool restart(Request::Impl& request);
  /// Whether the request's transfer is registered.
  bool registered(const Request::Impl& request) const;

  /// An easy handle for a new request, null when libcurl cannot make one:
  /// one an earlier request left, or a new one. A kept handle whose last
  /// request had the shape `wanted` (when given) still holds that shape's
  /// options, its cookie engine on and its cookie store empty (`shaped` and
  /// `kept` are then true); any other is reset to libcurl's defaults, its
  /// cookie engine off (`kept` false).
  CURL* easy_handle(const detail::HandleShape* wanted, bool& kept, bool& shaped);
  /// Takes back the easy handle of a request whose transfer is withdrawn:
  /// its cookies are erased and it is kept for a later request, with its
  /// options when the request says they are those of `shape` alone, reset
  /// otherwise; unless it was lent out (its settings may reach beyond the
  /// request, such as a cookie share) or enough are kept already; then it
  /// is freed.
  void recycle(CURL* easy, bool lent, const detail::HandleShape* shape);
  /// How the proxies of this driver's requests asked for credentials.
  ProxySchemes& proxy_schemes() { return proxy_schemes_; }

  void print(std::ostream& out) const override;

  // The socket callbacks of the easy handles.
  curl_socket_t open_socket(curlsocktype purpose, const curl_sockaddr& address);
  void close_socket(curl_socket_t handle);

  /// Transfers registered now.
  std::size_t transfers() const { return requests_.size(); }

 private:
  void shutdown() override;

  static int socket_callback(CURL* easy, curl_socket_t s, int what, void* user, void* socket);
  static int timer_callback(CURLM* multi, long timeout_ms, void* user);
  void on_socket(CURL* easy, curl_socket_t s, int what);
  void wait_read(const std::shared_ptr<CurlSocket>& sock);
  void wait_write(const std::shared_ptr<CurlSocket>& sock);
  /// Hands `sock`'s readiness in `direction` to libcurl once it is there.
  void wait_ready(const std::shared_ptr<CurlSocket>& sock, int direction);
  void on_ready(const std::shared_ptr<CurlSocket>& sock, int direction, std::uint64_t generation,
                const boost::system::error_code& error);
  /// Sets the timer (or the call from the loop, for a deadline that has
  /// come) for libcurl's last wish.
  void arm_timer();
  /// Ends a wait on the timer that nothing needs any more.
  void release_timer();
  void on_timer(const boost::system::error_code& error);
  /// libcurl's deadline has come, unless its wish changed since.
  void on_due();
  void socket_action(curl_socket_t s, int direction);

  template <class T>
  void multi_setopt(CURLMoption option, T value);

  CURLM* multi_;
  std::unordered_map<CURL*, Request::Impl*> requests_;
  std::unordered_map<curl_socket_t, std::shared_ptr<CurlSocket>> sockets_;
  /// A handle kept for a later request, with the shape of the options its
  /// last request left on it (none once it is reset), and whether its
  /// cookie engine is on (with an empty store).
  struct Kept {
    CURL* easy;
    std::optional<detail::HandleShape> shape;
    bool cookie_engine;
  };
  /// Resets a handle to libcurl's defaults, its cookie engine off.
  static void forget_options(CURL* easy);
  std::vector<Kept> pool_;
  ProxySchemes proxy_schemes_;
  boost::asio::io_context& io_;
  boost::asio::steady_timer timer_;
  /// A wait on the timer runs; it may end before `due_`, or when libcurl
  /// no longer wants to be woken, and then only waits again or stops.
  bool timer_pending_ = false;
  /// libcurl wants to be woken at `due_`.
  bool timer_wanted_ = false;
  /// A call for a deadline that has come waits in the loop.
  bool due_posted_ = false;
  /// Inside `add`, which calls libcurl at once after registering: a
  /// deadline of now that libcurl asks for meanwhile is served by that call.
  bool adding_ = false;
  /// When libcurl last asked to be woken; the running wait may end sooner.
  boost::asio::steady_timer::time_point due_;
};

/// The text name of a libcurl poll kind (CURL_POLL_IN, ...).
const char* poll_name(int what);

}  // namespace http
