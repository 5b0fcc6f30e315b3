#include "net/transport/tls_socket.hh"

#include <ostream>

#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>

#include "net/limits.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/exceptions.hh"
#include "sched/io/resolve.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("net.TlsSocket");

namespace net {
namespace {

std::unique_ptr<sched::TlsStream> make_stream(TlsContext& context) {
  return std::make_unique<sched::TlsStream>(sched::scheduler().io_service(), context.native());
}

bool peer_left(const boost::system::error_code& error) {
  return error == boost::asio::error::eof || error == boost::asio::ssl::error::stream_truncated;
}

// The last steps of a background close, whoever finishes first.
void close_tcp(sched::TlsStream& stream) {
  VIMO_LOG(2, "background TLS close done");
  boost::system::error_code error;
  stream.lowest_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
  if (error) VIMO_WARNING("TCP shutdown after TLS close: %s", error.message());
  stream.lowest_layer().close(error);
  // Nothing above the I/O service could take an exception from here.
  if (error) VIMO_WARNING("closing after TLS close: %s", error.message());
}

}  // namespace

TlsSocket::TlsSocket(std::shared_ptr<TlsContext> context, const Endpoint& endpoint,
                     const sched::OptionalDuration& timeout)
    : Base(make_stream(*context), endpoint, timeout),
      context_(std::move(context)),
      timeout_(timeout) {
  client_handshake();
}

TlsSocket::TlsSocket(const Endpoint& endpoint, const sched::OptionalDuration& timeout)
    : TlsSocket(std::make_shared<TlsContext>(), endpoint, timeout) {}

TlsSocket::TlsSocket(const std::string& host, const std::string& port,
                     const sched::OptionalDuration& timeout)
    : TlsSocket(sched::resolve_tcp(host, port, false), timeout) {}

TlsSocket::TlsSocket(std::unique_ptr<sched::TlsStream> stream, const Endpoint& peer,
                     std::shared_ptr<TlsContext> context, const sched::OptionalDuration& timeout)
    : Base(std::move(stream), peer), timeout_(timeout) {
  use_context(std::move(context));
}

TlsSocket::~TlsSocket() {
  if (!refused_) {
    try {
      if (!(rdstate() & (std::ios::badbit | std::ios::failbit))) flush();
      shutdown();
    } catch (const vimo::Error& error) {
      VIMO_WARNING("%s: closing failed: %s", *this, error.what());
    } catch (const sched::Terminate&) {
      // A destructor cannot pass it on; the coroutine being terminated
      // meets its termination again at its next wait.
      VIMO_WARNING("%s: terminated while closing", *this);
    } catch (...) {
      // Nothing may leave a destructor: whatever it was, the connection is
      // given up below like after any other failed close.
      VIMO_ERROR("%s: closing failed: %s", *this, vimo::exception_string());
    }
  }
  // The stream face writes nothing more, whatever happened above.
  stop_stream();
  timeout_.reset();
}

void TlsSocket::print(std::ostream& out) const { out << "TlsSocket(" << peer() << ")"; }

void TlsSocket::use_context(std::shared_ptr<TlsContext> context) {
  context_ = context ? std::move(context) : std::make_shared<TlsContext>();
  VIMO_ASSERT(context_);
}

void TlsSocket::client_handshake() { handshake(sched::TlsStream::client, timeout_); }

void TlsSocket::server_handshake(const sched::OptionalDuration& timeout) {
  handshake(sched::TlsStream::server, timeout);
}

void TlsSocket::handshake(sched::TlsStream::handshake_type type,
                          const sched::OptionalDuration& timeout) {
  VIMO_LOG(2, "%s: %s handshake", *this, type == sched::TlsStream::client ? "client" : "server");
  sched::HandshakeOperation operation(socket(), type, *this);
  if (!operation.run(timeout)) throw TimeoutError();
}

void TlsSocket::refuse() {
  VIMO_LOG(2, "%s: refused, connection cut", *this);
  refused_ = true;
  stop_stream();
  abort();
}

sched::Duration TlsSocket::close_limit() const {
  // A peer that keeps the connection open and never answers the close must
  // not hold a destructor, or a connection, forever.
  return timeout_ ? *timeout_ : close_time;
}

void TlsSocket::shutdown() {
  if (background_shutdown) return shutdown_in_background();
  VIMO_LOG(2, "%s: TLS close", *this);
  sched::ShutdownOperation operation(socket(), *this);
  if (!operation.run(close_limit())) {
    VIMO_LOG(2, "%s: TLS close timed out after %s", *this, sched::duration_string(close_limit()));
    throw TimeoutError();
  }
}

void TlsSocket::shutdown_in_background() {
  VIMO_LOG(2, "%s: TLS close in the background", *this);
  std::shared_ptr<sched::TlsStream> stream = release_stream();
  auto done = std::make_shared<bool>(false);
  auto timer = std::make_shared<boost::asio::steady_timer>(stream->get_executor());
  // Each handler owns one object and only looks at the other's through a
  // weak pointer: whichever runs last finds the other gone.
  stream->async_shutdown(
      [stream, done, weak_timer = std::weak_ptr<boost::asio::steady_timer>(timer)](
          const boost::system::error_code& error) {
        if (error != boost::asio::error::operation_aborted) {
          if (!*done)
            if (auto timer = weak_timer.lock()) timer->cancel();
          *done = true;
          if (error && !peer_left(error)) VIMO_WARNING("background TLS close: %s", error.message());
        }
        close_tcp(*stream);
      });
  timer->expires_at(sched::deadline_after(close_limit()));
  timer->async_wait([timer, done, weak_stream = std::weak_ptr<sched::TlsStream>(stream),
                     timeout = close_limit()](const boost::system::error_code& error) {
    if (error == boost::asio::error::operation_aborted) return;
    VIMO_ASSERT_MSG(!error, "background TLS close deadline: %s", error.message());
    VIMO_WARNING("background TLS close not done after %s, connection cut",
                 sched::duration_string(timeout));
    if (!*done)
      if (auto stream = weak_stream.lock()) {
        boost::system::error_code ignored;
        stream->lowest_layer().cancel(ignored);
      }
    *done = true;
  });
}

}  // namespace net
