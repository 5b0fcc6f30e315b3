#pragma once
// Byte counts as short texts for labels, and typed texts as the UTF-8
// strings the engine takes.

#include <string>

#include <QString>
#include <QtGlobal>

namespace vorn {

/// The divisor between two size units.
enum class ByteDivisor { decimal = 1000, binary = 1024 };

/// The divisor the interface shows sizes with: decimal, as the desktop's
/// file manager does.
constexpr ByteDivisor byte_size_divisor = ByteDivisor::decimal;

/// The byte count as at most three significant digits, a space and a unit
/// ("0 B", "999 B", "1.5 kB", "12.3 MB"). A value that would round to 1000
/// of a unit is written in the next unit, so no exponent ever shows; a
/// negative count is written as 0 bytes.
QString format_byte_size(qint64 bytes, ByteDivisor divisor = byte_size_divisor);

/// The UTF-8 bytes of `text`, up to its first U+0000 character.
std::string to_std_string(const QString& text);

}  // namespace vorn
