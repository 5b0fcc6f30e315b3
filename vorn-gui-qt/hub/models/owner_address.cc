/*
 * Appends the owner's items to the query text in its encoded form, so the escapes already there
 * survive. With query "a=1" and suffix "x&y", the result is "a=1&", the suffix key, then "=x%26y":
 * the encoded ampersand cannot start another item.
 */
#include "vorn-gui-qt/hub/models/owner_address.hh"

#include <string>

#include "engine/facade/profile.hh"

namespace vorn {

namespace {

QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

}  // namespace

QUrl with_owner_query(const QUrl& address, const QString& suffix, const QString& owner) {
  if (address.isEmpty() || suffix.isEmpty()) return address;
  const engine::api::OwnerQueryKeys keys = engine::api::owner_query_keys();
  QString query = address.query(QUrl::FullyEncoded);
  auto add = [&query](const std::string& key, const QString& value) {
    if (!query.isEmpty()) query += QLatin1Char('&');
    query += encoded(QString::fromStdString(key)) + QLatin1Char('=') + encoded(value);
  };
  add(keys.suffix, suffix);
  if (!owner.isEmpty()) add(keys.owner, owner);
  QUrl result = address;
  result.setQuery(query, QUrl::StrictMode);
  return result;
}

}  // namespace vorn
