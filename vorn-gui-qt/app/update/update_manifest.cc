/*
 * Turns an XML manifest into an Offer or throws UpdateError with a reason. read_manifest first
 * gathers the text of the root's child elements into a map, and only after the whole document has
 * parsed does it pick out and check the single items. The helpers throw on a bad value, so a
 * caller gets a complete Offer or none.
 */
#include "vorn-gui-qt/app/update/update_manifest.hh"

#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/limits.hh"
#include "vorn-gui-qt/app/texts.hh"
#include "vorn-gui-qt/app/update/update_package.hh"

VIMO_LOG_COMPONENT("vorn.update_manifest");

namespace vorn {
namespace update {

namespace {

[[noreturn]] void refuse(const QString& reason) { throw UpdateError(reason.toStdString()); }

// A missing item and a blank one both come back as an empty string, so callers need one test for
// the two.
QString item(const QMap<QString, QString>& items, const char* name) {
  return items.value(QString::fromLatin1(name)).trimmed();
}

// Three digits at most per part keep toInt from overflowing, and the limit of 255 keeps the
// narrowing to eight bits exact: "1.20.3" passes, while "1.256.0" is refused instead of turning
// into 1.0.0.
vimo::Version version_of(const QString& text) {
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})")));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch())
    refuse(QStringLiteral("the manifest's version \"%1\" is no version").arg(text.left(40)));
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    parts[i] = match.captured(i + 1).toInt(nullptr, 10);
    if (parts[i] > 255)
      refuse(QStringLiteral("the manifest's version %1 is out of range").arg(text));
  }
  return vimo::Version(static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]),
                       static_cast<std::uint8_t>(parts[2]));
}

QUrl address_of(const QMap<QString, QString>& items, const char* name, const QUrl& base) {
  const QString text = item(items, name);
  if (text.isEmpty())
    refuse(QStringLiteral("the manifest names no %1 address").arg(QString::fromLatin1(name)));
  const QUrl address = base.resolved(QUrl(text, QUrl::StrictMode));
  if (!address.isValid())
    refuse(QStringLiteral("the manifest's %1 address is malformed").arg(QString::fromLatin1(name)));
  // The test comes after resolving, so a relative address, which inherits the scheme of the
  // manifest's own address, is held to it too.
  if (!is_https(address))
    refuse(QStringLiteral("%1 is not an https address").arg(address.toDisplayString()));
  return address;
}

}  // namespace

bool is_https(const QUrl& address) {
  return address.isValid() && address.scheme() == QLatin1String("https") &&
         !address.host().isEmpty();
}

Offer read_manifest(const QByteArray& document, const QUrl& address) {
  QXmlStreamReader reader(document);
  QMap<QString, QString> items;
  int depth = 0;
  QString current;
  bool root_seen = false;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      // Depth 1 is the root, 2 an item, and anything deeper is skipped. An item with "a", a nested
      // element holding "b", then "c" yields "ac".
      ++depth;
      if (depth == 1) {
        root_seen = true;
        if (reader.name() != QLatin1String(texts::manifest_root))
          refuse(
              QStringLiteral("the manifest's root is <%1>").arg(reader.name().toString().left(40)));
      } else if (depth == 2) {
        current = reader.name().toString();
        if (items.size() >= limits::manifest_items_max)
          refuse(QStringLiteral("the manifest has too many items"));
        // A repeated name starts over with an empty text, so the last one wins.
        items.insert(current, QString());
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (depth == 2) current.clear();
      --depth;
    } else if (token == QXmlStreamReader::Characters && depth == 2 && !current.isEmpty()) {
      // The reader can deliver one element's text in several pieces, hence the appending.
      items[current] += reader.text();
    } else if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
      refuse(QStringLiteral("the manifest declares entities"));
    }
  }
  // An error also ends the loop above. Without this check, a document cut off midway would count
  // as complete with the items read so far.
  if (reader.hasError())
    refuse(QStringLiteral("the manifest is malformed: %1").arg(reader.errorString()));
  if (!root_seen) refuse(QStringLiteral("the manifest is empty"));
  for (auto entry = items.cbegin(); entry != items.cend(); ++entry)
    VIMO_LOG(3, "manifest item %s", entry.key().toStdString());

  Offer offer;
  offer.version = version_of(item(items, texts::manifest_version));
  offer.package = address_of(items, texts::manifest_package, address);
  offer.signature = address_of(items, texts::manifest_signature, address);
  // Lowering first accepts upper-case digits and gives the Offer a single form.
  offer.sha256 = item(items, texts::manifest_sha256).toLower();
  static const QRegularExpression hex(
      QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
  if (!hex.match(offer.sha256).hasMatch())
    refuse(QStringLiteral("the manifest's SHA-256 digest is malformed"));
  const QString size = item(items, texts::manifest_size);
  // No size leaves the default of -1; a written negative number is refused, so -1 keeps its one
  // meaning.
  if (!size.isEmpty()) {
    bool ok = false;
    offer.size = size.toLongLong(&ok, 10);
    if (!ok || offer.size < 0) refuse(QStringLiteral("the manifest's size is malformed"));
    if (offer.size > limits::update_package_bytes_max)
      refuse(QStringLiteral("the package is larger than this client takes"));
  }
  offer.notes = item(items, texts::manifest_notes).left(limits::manifest_notes_max);
  return offer;
}

}  // namespace update
}  // namespace vorn
