#pragma once
// Bounded copying of texts into a caller's buffer.

#include "contextual/platform/com.hh"

namespace vorn {
namespace contextual {
namespace platform {

/// Copies `text` and its terminating zero into `buffer`, writing at most
/// `max_length` characters. S_OK when it fit; when it did not, the last
/// written character becomes the terminating zero and the result is
/// STRSAFE_E_INSUFFICIENT_BUFFER. E_INVALIDARG for a null buffer or a
/// `max_length` of 0 or less.
template <class Char>
HRESULT copy_text(const Char* text, Char* buffer, int max_length) {
  if (buffer == nullptr || max_length <= 0) return E_INVALIDARG;
  for (int i = 0; i < max_length; ++i) {
    buffer[i] = text[i];
    if (text[i] == Char()) return S_OK;
  }
  buffer[max_length - 1] = Char();
  return STRSAFE_E_INSUFFICIENT_BUFFER;
}

}  // namespace platform
}  // namespace contextual
}  // namespace vorn
