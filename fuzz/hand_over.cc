// Fuzzes the reader of the messages a second start hands to the running
// client. The first byte cuts the rest into pieces of that size, as a
// socket may deliver them; every message read must encode back into the
// very frame it came in.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "vorn-gui-qt/app/errors.hh"
#include "vorn-gui-qt/app/start/hand_over.hh"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] == 0 ? 1 : data[0];
  const QByteArray input(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
  vorn::HandOverReader reader;
  int framed = 0;
  try {
    for (int at = 0; at < input.size(); at += static_cast<int>(piece)) {
      reader.feed(input.mid(at, static_cast<int>(piece)));
      while (reader.has_message()) {
        const QByteArray frame = vorn::encode(reader.take());
        if (input.mid(framed, frame.size()) != frame) __builtin_trap();
        framed += frame.size();
      }
    }
  } catch (const vorn::HandOverError&) {
    return 0;
  }
  if (static_cast<std::size_t>(input.size() - framed) != reader.pending()) __builtin_trap();
  return 0;
}
