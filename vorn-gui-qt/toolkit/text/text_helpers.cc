#include "vorn-gui-qt/toolkit/text/text_helpers.hh"

#include <array>

#include <QByteArray>

namespace vorn {
namespace {

/// The unit texts, index n standing for the n-th power of the divisor.
constexpr std::array<const char*, 9> units = {"B", "kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
constexpr const char* unit_separator = " ";
/// Written with three significant digits, a value at or above this would
/// read "1e+03"; both divisors are above it, so it is the one threshold.
constexpr double rounds_to_next_unit = 999.5;

}  // namespace

QString format_byte_size(qint64 bytes, ByteDivisor divisor) {
  const double d = static_cast<double>(divisor);
  double value = bytes < 0 ? 0.0 : static_cast<double>(bytes);
  std::size_t index = 0;
  while (value >= rounds_to_next_unit && index + 1 < units.size()) {
    value /= d;
    ++index;
  }
  return QString::number(value, 'g', 3) + QLatin1String(unit_separator) +
         QLatin1String(units[index]);
}

std::string to_std_string(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData());
}

}  // namespace vorn
