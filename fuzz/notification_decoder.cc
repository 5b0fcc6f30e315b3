// Fuzzes the notification channel's decoder: any text decodes into a
// notification or raises one of the channel's own errors.
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/notifications/notification_decoder.hh"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    if (!server::decode_notification(text)) __builtin_trap();
  } catch (const server::NotificationError&) {
  }
  return 0;
}
