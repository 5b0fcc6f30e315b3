#pragma once
// The TLS handshake and shutdown on a TLS stream over TCP.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "sched/net/errors.hh"
#include "sched/stream_operation.hh"

namespace sched {

/// The TLS stream over TCP that the TLS sockets are built on.
using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

/// HandshakeOperation runs the TLS handshake of one type (client or
/// server); a failure raises net::HandshakeError with the library's text.
class HandshakeOperation : public SocketOperation<TlsStream> {
 public:
  HandshakeOperation(TlsStream& stream, TlsStream::handshake_type type)
      : SocketOperation<TlsStream>(stream), type_(type) {}

  void print(std::ostream& out) const override {
    out << (type_ == TlsStream::client ? "client" : "server") << " TLS handshake";
  }

 protected:
  void _start() override { stream().async_handshake(type_, completion()); }
  void record_error(const boost::system::error_code& error) override {
    _raise<net::HandshakeError>(error.message());
  }

 private:
  TlsStream::handshake_type type_;
};

/// ShutdownOperation sends the TLS close alert and waits for the peer's; a
/// peer that went away fails as the stream operations do.
class ShutdownOperation : public StreamOperation<TlsStream> {
 public:
  explicit ShutdownOperation(TlsStream& stream) : StreamOperation<TlsStream>(stream) {}

  void print(std::ostream& out) const override { out << "TLS shutdown"; }

 protected:
  void _start() override { stream().async_shutdown(completion()); }
};

}  // namespace sched
