#pragma once
// login/proxy/: the proxy settings and the form that edits them.
//
// The proxy as the settings store keeps it.
#include <cstdint>

#include <boost/optional.hpp>

#include <QString>

namespace vorn {

/// ProxySettings is the proxy group of the settings: on or off, host, port
/// and user name, as texts. The password is not among them: it lives in
/// the keyring.
struct ProxySettings {
  bool enabled = false;
  QString host;
  QString port_text;
  QString user;

  /// The stored values; missing ones are off and empty.
  static ProxySettings read();
  /// Stores the four values, each as typed.
  void write() const;

  /// The port: 0 for an empty text, none for a text that is not a number
  /// from 0 to 65535 (it is refused, never cut to 16 bits).
  boost::optional<std::uint16_t> port() const;
  /// The host without blanks around it.
  QString trimmed_host() const;
  /// The engine's proxy kind: 1 (spoken to over TLS) for a host that
  /// starts with login_texts::proxy_tls_prefix, else 0 (plain HTTP).
  std::int32_t kind() const;
};

/// Takes the proxy password an earlier version left in the settings file,
/// erasing it there; false when there is none.
bool take_legacy_proxy_password(QString* password);

}  // namespace vorn
