// Fuzzes the update manifest's reader: a manifest it takes offers only
// https addresses, a well-formed digest and a size within the limit.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QRegularExpression>
#include <QUrl>

#include "vorn-gui-qt/app/limits.hh"
#include "vorn-gui-qt/app/update/update_manifest.hh"
#include "vorn-gui-qt/app/update/update_package.hh"

// Parses the input as a manifest fetched from one fixed address and traps when an accepted offer
// breaks a rule. A refusal by UpdateError is a normal outcome; any other exception escapes and
// stops the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace update = vorn::update;
  static const QUrl address(QStringLiteral("https://updates.tolvane.invalid/linux/manifest.xml"));
  static const QRegularExpression digest(
      QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
  const QByteArray document(reinterpret_cast<const char*>(data), static_cast<int>(size));
  try {
    const update::Offer offer = update::read_manifest(document, address);
    if (!update::is_https(offer.package) || !update::is_https(offer.signature)) __builtin_trap();
    // The pattern is anchored, so 63 digits, 65 digits or an upper-case "A" would trap.
    if (!digest.match(offer.sha256).hasMatch()) __builtin_trap();
    // -1 is let through below zero; -2 traps.
    if (offer.size < -1 || offer.size > vorn::limits::update_package_bytes_max) __builtin_trap();
    if (offer.notes.size() > vorn::limits::manifest_notes_max) __builtin_trap();
  } catch (const update::UpdateError&) {
  }
  return 0;
}
