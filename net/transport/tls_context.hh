#pragma once
// The SSL context every TLS connection of the network layer is made from.
#include <string>

#include <boost/asio/ssl/context.hpp>

namespace net {

/// TlsContext is the OpenSSL context that TLS sockets are created from,
/// always held by a std::shared_ptr. No certificate chain is validated:
/// the peer is authenticated by the fingerprint its socket pins (see
/// PinnedTlsSocket). Every context refuses compression and protocol
/// versions below TLS 1.2.
///
///     auto client = std::make_shared<net::TlsContext>();
///     auto server = std::make_shared<net::TlsContext>(cert_pem, key_pem, "",
///                                                     net::TlsContext::server);
class TlsContext {
 public:
  using Method = boost::asio::ssl::context::method;
  static constexpr Method client = boost::asio::ssl::context::tls_client;
  static constexpr Method server = boost::asio::ssl::context::tls_server;

  /// A client context without credentials.
  TlsContext();
  /// A context with one certificate, its private key (no pass phrase) and,
  /// unless `dh_pem` is empty, DH parameters, all PEM texts. Raises
  /// net::Error naming the step and OpenSSL's text when one cannot be used.
  TlsContext(const std::string& certificate_pem, const std::string& key_pem,
             const std::string& dh_pem, Method method);
  /// The same from PEM files; an empty `dh_path` means no DH parameters.
  static std::shared_ptr<TlsContext> from_files(const std::string& certificate_path,
                                                const std::string& key_path,
                                                const std::string& dh_path, Method method);
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  boost::asio::ssl::context& native() { return context_; }

 private:
  explicit TlsContext(Method method);
  boost::asio::ssl::context context_;
};

}  // namespace net
