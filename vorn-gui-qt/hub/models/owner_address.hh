#pragma once
// The address of one's own link or web page as one opens it oneself.
#include <QString>
#include <QUrl>

namespace vorn {

/// `address` with the account's link suffix and address added to its query
/// (under the keys of engine::api::owner_query_keys), each percent-encoded
/// whole, so that neither text can change the address's host, path or any
/// query item before them; `address` as it is when it or `suffix` is empty.
/// An empty `owner` adds the suffix alone.
///
/// Such an address is for the owner's own browser: it is never copied for
/// others, and log lines show it only without its query.
QUrl with_owner_query(const QUrl& address, const QString& suffix, const QString& owner);

}  // namespace vorn
