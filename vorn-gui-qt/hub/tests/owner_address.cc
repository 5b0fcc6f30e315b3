// The owner's part of an address: whatever the service's suffix or the
// account's address hold, they stay two query items and never change the
// address's host, path or the query before them.
#include "vorn-gui-qt/hub/models/owner_address.hh"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include "engine/facade/profile.hh"

namespace {

using vorn::with_owner_query;

// Runs with_owner_query over a set of texts and base addresses, parses the encoded result again
// and compares it part by part with the base. value() reads one query item back: it splits the
// query while it is still encoded, so that an escaped & or = stays inside its value, and decodes
// only the item found. The item names come from owner_query_keys() at run time, so no name is
// fixed here.
QString value(const QUrl& address, const std::string& key) {
  return QUrlQuery(address.query(QUrl::FullyEncoded))
      .queryItemValue(QString::fromStdString(key), QUrl::FullyDecoded);
}

TEST(OwnerAddress, HostileTextsStayInTheirQueryItems) {
  const engine::api::OwnerQueryKeys keys = engine::api::owner_query_keys();
  const QString owner = QStringLiteral("ada@example.com");
  // The second text holds a whole owner item of its own: with a raw & it would come before the
  // real one and be read as the owner. The sixth already looks escaped, so its % signs must be
  // escaped again to come back as typed.
  const QString texts[] = {
      QStringLiteral("plain-Text_1"),
      QStringLiteral("a&%1=eve@evil.example").arg(QString::fromStdString(keys.owner)),
      QStringLiteral("x#fragment"),
      QStringLiteral("/../admin?x=1"),
      QStringLiteral("@evil.example:80/"),
      QStringLiteral("%2F%00%zz"),
      QStringLiteral("spa ce+plus;semi"),
      QString::fromUtf8("\xc3\xbc\xe2\x80\xae\n\r"),
      QString(4096, QLatin1Char('k')),
  };
  const QUrl bases[] = {QUrl(QStringLiteral("http://127.0.0.1:8470/l/k1")),
                        QUrl(QStringLiteral("https://links.example/s/a%2Fb?first=1"))};
  for (const QUrl& base : bases) {
    for (const QString& text : texts) {
      SCOPED_TRACE(text.left(40).toStdString() + " on " + base.toString().toStdString());
      // What the browser is handed, read back as a browser reads it.
      const QUrl own(with_owner_query(base, text, owner).toString(QUrl::FullyEncoded),
                     QUrl::StrictMode);
      ASSERT_TRUE(own.isValid()) << own.errorString().toStdString();
      EXPECT_EQ(base.scheme(), own.scheme());
      EXPECT_EQ(base.host(), own.host());
      EXPECT_EQ(base.port(), own.port());
      // Compared encoded, since decoding would make a%2Fb and a/b look alike.
      EXPECT_EQ(base.path(QUrl::FullyEncoded), own.path(QUrl::FullyEncoded));
      EXPECT_TRUE(own.fragment().isEmpty());
      EXPECT_EQ(text, value(own, keys.suffix));
      EXPECT_EQ(owner, value(own, keys.owner));
      const QUrlQuery before(base.query(QUrl::FullyEncoded));
      // The first base gives 0 + 2 items, the second 1 + 2.
      EXPECT_EQ(before.queryItems().size() + 2,
                QUrlQuery(own.query(QUrl::FullyEncoded)).queryItems().size());
      EXPECT_TRUE(own.query(QUrl::FullyEncoded).startsWith(base.query(QUrl::FullyEncoded)));
    }
  }
}

TEST(OwnerAddress, NothingIsAddedWithoutASuffixOrAnAddress) {
  const QUrl base(QStringLiteral("http://127.0.0.1:8470/l/k1"));
  // The suffix decides: without it the owner is left out too.
  EXPECT_EQ(base, with_owner_query(base, QString(), QStringLiteral("ada@example.com")));
  EXPECT_TRUE(with_owner_query(QUrl(), QStringLiteral("s"), QStringLiteral("a")).isEmpty());
  const QUrl suffix_only = with_owner_query(base, QStringLiteral("s"), QString());
  EXPECT_EQ(1, QUrlQuery(suffix_only.query(QUrl::FullyEncoded)).queryItems().size());
}

}  // namespace
