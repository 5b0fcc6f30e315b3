#include "vorn-gui-qt/login/proxy/proxy_settings.hh"

#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/login/texts.hh"

namespace vorn {

ProxySettings ProxySettings::read() {
  SettingsGroup& group = settings()[keys::proxy_group];
  ProxySettings values;
  values.enabled = group.get(keys::proxy_enabled, keys::proxy_off).toString() == keys::proxy_on;
  values.host = group.get(keys::proxy_host, QString()).toString();
  values.port_text = group.get(keys::proxy_port, QString()).toString();
  values.user = group.get(keys::proxy_user, QString()).toString();
  return values;
}

void ProxySettings::write() const {
  SettingsGroup& group = settings()[keys::proxy_group];
  group.set(keys::proxy_user, user);
  group.set(keys::proxy_host, host);
  group.set(keys::proxy_port, port_text);
  group.set(keys::proxy_enabled, enabled ? keys::proxy_on : keys::proxy_off);
  settings().sync();
}

boost::optional<std::uint16_t> ProxySettings::port() const {
  const QString text = port_text.trimmed();
  if (text.isEmpty()) return std::uint16_t{0};
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return boost::none;
  bool ok = false;
  const uint value = text.toUInt(&ok);
  if (!ok || value > 65535) return boost::none;
  return static_cast<std::uint16_t>(value);
}

QString ProxySettings::trimmed_host() const { return host.trimmed(); }

std::int32_t ProxySettings::kind() const {
  return trimmed_host().startsWith(QLatin1String(login_texts::proxy_tls_prefix)) ? 1 : 0;
}

bool take_legacy_proxy_password(QString* password) {
  SettingsGroup& group = settings()[keys::proxy_group];
  if (!group.exists(keys::legacy_password)) return false;
  *password = group.get(keys::legacy_password).toString();
  group.remove(keys::legacy_password);
  settings().sync();
  return true;
}

}  // namespace vorn
