#pragma once
// Byte counts as short texts for labels, and typed texts as the UTF-8
// strings the engine takes.

#include <string>

#include <QByteArray>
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

/// The text of the UTF-8 `bytes` as they stand: what is not UTF-8 becomes
/// U+FFFD, and a leading U+FEFF is kept. Qt's own decoding drops that one,
/// so a name that begins with it would show as a name that does not.
QString from_utf8(const char* bytes, qsizetype size);
QString from_utf8(const std::string& bytes);
QString from_utf8(const QByteArray& bytes);

/// Whether `bytes` are well-formed UTF-8 (a leading U+FEFF among them).
bool is_utf8(const QByteArray& bytes);

}  // namespace vorn
