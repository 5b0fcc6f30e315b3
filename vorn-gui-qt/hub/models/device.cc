/*
 * Turns an engine record into display values within the constructor: the system text picks the
 * picture kind and a word, and that word then builds a new name if the record's own name is a
 * generated one. The new name is translated at that moment, so a Device keeps the language it was
 * made in.
 */
#include "vorn-gui-qt/hub/models/device.hh"

#include <QCoreApplication>
#include <QRegularExpression>

#include "vorn-gui-qt/hub/texts.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"

namespace vorn {

namespace {

struct SystemEntry {
  const char* os;
  int kind;
  // The untranslated source text: QT_TRANSLATE_NOOP only marks it for extraction, and the
  // constructor looks up the translation.
  const char* word;
};

// By the record's system text, compared exactly.
constexpr SystemEntry systems[] = {
    {"Android", Device::kind_android, QT_TRANSLATE_NOOP("vorn::State", "Android")},
    {"iOS", Device::kind_ios, QT_TRANSLATE_NOOP("vorn::State", "iPhone")},
    {"Mac", Device::kind_mac, QT_TRANSLATE_NOOP("vorn::State", "Mac")},
    {"Windows", Device::kind_windows, QT_TRANSLATE_NOOP("vorn::State", "PC")},
    {"Linux", Device::kind_linux, QT_TRANSLATE_NOOP("vorn::State", "Linux computer")},
};
constexpr const char* other_word = QT_TRANSLATE_NOOP("vorn::State", "computer");

// The names the service gives a device it has not heard a name for.
const QRegularExpression& generated_name() {
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(
          QStringLiteral("(new|android|ios|mac|windows|linux|unknown) device")),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

}  // namespace

Device::Device(const engine::Device& record)
    : Device(record.id, record.name, record.os, record.time) {}

// The time is cut to whole seconds: 2500000 microseconds give 2.
Device::Device(const vimo::UUID& id_, const std::string& name_,
               const boost::optional<std::string>& os_,
               const boost::optional<std::int64_t>& last_sync_)
    : id(from_utf8(id_.to_string())),
      name(from_utf8(name_)),
      last_sync(QDateTime::fromSecsSinceEpoch(last_sync_ ? *last_sync_ / 1000000 : 0, Qt::UTC)) {
  const char* word = other_word;
  if (os_) {
    os = from_utf8(*os_);
    // An unlisted text, such as "linux" in lower case, leaves kind_other and "computer" in place,
    // though `os` still holds it.
    for (const SystemEntry& entry : systems)
      if (*os_ == entry.os) {
        kind = entry.kind;
        word = entry.word;
        break;
      }
  }
  // The whole name must match, in any letter case: "LINUX device" is replaced, "Linux device 2"
  // stays.
  if (generated_name().match(name).hasMatch())
    name = QCoreApplication::translate(hub_texts::context, hub_texts::device_name_prefix) +
           QCoreApplication::translate(hub_texts::context, word);
}

void Device::print(std::ostream& out) const {
  out << "Device(";
  if (!name.isNull()) out << name.toStdString();
  out << ", ";
  if (!os.isNull()) out << os.toStdString();
  out << ")";
}

}  // namespace vorn
