#include "server/notifications/notification_pin.hh"

#include <cctype>
#include <cstdlib>

#include "server/notification_pin_value.hh"
#include "vimo/core/exception.hh"

namespace server {

namespace {

/// Bytes of a SHA-1 fingerprint.
constexpr std::size_t pin_bytes = 20;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

NotificationConnection::Fingerprint parse_notification_pin(const std::string& hex) {
  NotificationConnection::Fingerprint pin;
  int high = -1;
  for (char c : hex) {
    if (c == ':') continue;
    int digit = hex_digit(c);
    if (digit < 0) throw vimo::Error("the notification pin is not hexadecimal");
    if (high < 0) {
      high = digit;
    } else {
      pin.push_back(static_cast<unsigned char>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0 || pin.size() != pin_bytes) {
    throw vimo::Error("the notification pin is not a SHA-1 fingerprint");
  }
  return pin;
}

NotificationConnection::Fingerprint notification_pin() {
  const char* set = std::getenv(notification_pin_variable);
  return parse_notification_pin(set != nullptr && *set != '\0' ? set : built_in_notification_pin);
}

}  // namespace server
