#include "vorn-gui-qt/toolkit/text/text_helpers.hh"

#include <array>

#include <QByteArray>
#include <QStringDecoder>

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

namespace {

QStringDecoder utf8_decoder() {
  // Stateless: bytes cut short at the end are an error too, not a wait.
  return QStringDecoder(QStringDecoder::Utf8,
                        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
}

}  // namespace

QString from_utf8(const char* bytes, qsizetype size) {
  QStringDecoder decode = utf8_decoder();
  return decode(QByteArrayView(bytes, size));
}

QString from_utf8(const std::string& bytes) {
  return from_utf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString from_utf8(const QByteArray& bytes) { return from_utf8(bytes.constData(), bytes.size()); }

bool is_utf8(const QByteArray& bytes) {
  QStringDecoder decode = utf8_decoder();
  // The bytes are read when the text is taken.
  const QString decoded = decode(bytes);
  Q_UNUSED(decoded);
  return !decode.hasError();
}

}  // namespace vorn
