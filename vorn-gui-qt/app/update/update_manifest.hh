#pragma once
// The update manifest: which version the service offers, and where.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include "vimo/ids/version.hh"

namespace vorn {
namespace update {

/// Offer is what one manifest announces.
struct Offer {
  vimo::Version version;
  /// The package and its detached signature, both https.
  QUrl package;
  QUrl signature;
  /// Lower-case hexadecimal SHA-256 digest of the package.
  QString sha256;
  /// The package's size in bytes; -1 when the manifest gives none.
  qint64 size = -1;
  /// What is new, as plain text (may be empty).
  QString notes;
};

/// Reads a manifest (XML; the root element update_texts::manifest_root
/// with one child element per item) fetched from `address`. Relative
/// addresses are taken from `address`. Raises UpdateError (update_package.hh)
/// with the reason for a person: malformed XML, another root, a missing
/// or malformed version, digest or address, an address that is not
/// https, a size above the limit.
Offer read_manifest(const QByteArray& document, const QUrl& address);

/// Whether `address` may be fetched by the updater: https only.
bool is_https(const QUrl& address);

}  // namespace update
}  // namespace vorn
