#pragma once
// The TLS handshake and shutdown on a TLS stream over TCP.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "sched/io/stream_operation.hh"
#include "sched/net/errors.hh"
#include "vimo/core/format.hh"
#include "vimo/core/printable.hh"

namespace sched {

/// The TLS stream over TCP that the TLS sockets are built on.
using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

/// HandshakeOperation runs the TLS handshake of one type (client or
/// server); a failure raises net::HandshakeError with the library's text.
/// `owner` is the TLS socket holding `stream`, which its printed form names.
class HandshakeOperation : public SocketOperation<TlsStream> {
 public:
  HandshakeOperation(TlsStream& stream, TlsStream::handshake_type type,
                     const vimo::Printable& owner)
      : SocketOperation<TlsStream>(stream), owner_(&owner), type_(type) {}

  void print(std::ostream& out) const override {
    vimo::format_to_stream(out, "TLS handshake of %s", *owner_);
  }

 protected:
  void _start() override { stream().async_handshake(type_, completion()); }
  void record_error(const boost::system::error_code& error) override {
    _raise<net::HandshakeError>(error.message());
  }

 private:
  const vimo::Printable* owner_;
  TlsStream::handshake_type type_;
};

/// ShutdownOperation sends the TLS close alert and waits for the peer's; a
/// peer that went away fails as the stream operations do. `owner` as for
/// HandshakeOperation.
class ShutdownOperation : public StreamOperation<TlsStream> {
 public:
  ShutdownOperation(TlsStream& stream, const vimo::Printable& owner)
      : StreamOperation<TlsStream>(stream), owner_(&owner) {}

  void print(std::ostream& out) const override {
    vimo::format_to_stream(out, "TLS shutdown of %s", *owner_);
  }

 protected:
  void _start() override { stream().async_shutdown(completion()); }

 private:
  const vimo::Printable* owner_;
};

}  // namespace sched
