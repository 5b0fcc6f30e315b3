#include "sched/io/socket_operation.hh"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/ssl/error.hpp>

#include "sched/net/errors.hh"

VIMO_LOG_COMPONENT("sched.SocketOperation");

namespace sched {
namespace {

template <class E, class... Args>
std::exception_ptr thrown(Args&&... args) {
  // Thrown and caught, so the holder keeps the object with its class.
  try {
    throw E(std::forward<Args>(args)...);
  } catch (...) {
    return std::current_exception();
  }
}

bool tls_truncated(const boost::system::error_code& error) {
  if (error == boost::asio::ssl::error::stream_truncated) return true;
  if (error.category() != boost::asio::error::get_ssl_category()) return false;
  unsigned long code = static_cast<unsigned long>(error.value());
  if (ERR_GET_LIB(code) != ERR_LIB_SSL) return false;
  const int reason = ERR_GET_REASON(code);
  // OpenSSL 3 reports a peer that left without close notify as an
  // unexpected end of file; older peers' libraries as a short read.
  constexpr int short_read = 219;
  return reason == SSL_R_UNEXPECTED_EOF_WHILE_READING || reason == short_read;
}

}  // namespace

std::exception_ptr socket_failure(const boost::system::error_code& error) {
  return thrown<net::Error>(error.message());
}

std::exception_ptr stream_failure(const boost::system::error_code& error) {
  namespace e = boost::asio::error;
  if (error == e::eof || error == e::broken_pipe || error == e::connection_aborted ||
      error == e::connection_reset || error == e::operation_aborted)
    return thrown<net::ConnectionClosed>();
  if (error == e::bad_descriptor) return thrown<net::SocketNotOpen>();
  if (tls_truncated(error)) return thrown<net::TlsStreamTruncated>();
  return socket_failure(error);
}

namespace detail {

void await_completion(Operation& operation) {
  std::exception_ptr interrupted;
  while (operation.running()) {
    try {
      wait_for(operation);
      // Woken by the completion: when an abort came from another coroutine
      // than the owner, the owner may destroy the operation before this one
      // resumes, so it is not touched again.
      break;
    } catch (...) {
      VIMO_LOG(2, "%s: wait for the cancelled completion interrupted: %s", operation,
               vimo::exception_string());
      if (!interrupted) interrupted = std::current_exception();
    }
  }
  if (interrupted) std::rethrow_exception(interrupted);
}

}  // namespace detail
}  // namespace sched
