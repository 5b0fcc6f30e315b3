// A link's life through the hub: made, uploaded to the service's storage
// (the local object store), shared, opened by its owner and deleted.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QUrlQuery>

#include "engine/facade/api.hh"
#include "engine/facade/profile.hh"
#include "hub_fixture.hh"
#include "store_server.hh"
#include "vorn-gui-qt/hub/models/link_model.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"

namespace {

namespace status = vorn::status;
using objectstore::testing::FaultProxy;
using objectstore::testing::StoreServer;
using vorn_test::HubFixture;

// Follows real links end to end: the engine behind the hub uploads a file to a local object store,
// the link model shows its progress, and the tests read the model's address, the clipboard and the
// service's pages. SetUp starts the base fixture, then the store, then the proxy in front of it,
// and names the proxy as the service's bucket before Alice signs up. Each test creates its link
// directly in the engine and then waits, because the hub learns of the link while wait_until polls
// it.
class HubLinks : public HubFixture {
 protected:
  void SetUp() override {
    // A skip returns from SetUp at once, but GoogleTest still calls TearDown, so TearDown has to
    // cope with a store and proxy that were never made; reset on an empty unique_ptr does nothing.
    if (!StoreServer::available()) GTEST_SKIP() << "s3rver is not installed (npm ci in testing/)";
    HubFixture::SetUp();
    store = std::make_unique<StoreServer>();
    proxy = std::make_unique<FaultProxy>(store->port(), "");
    // The service is given the proxy's port, not the store's, so storage traffic passes through
    // the proxy. This has to be set before a test uploads anything.
    control("POST", "/storage",
            {{"kind", "bucket"},
             {"store",
              "http://127.0.0.1:" + std::to_string(proxy->port()) + "/" + StoreServer::bucket}});
    sign_up_alice();
  }
  void TearDown() override {
    // The base is taken down first, while the storage still runs; the proxy goes next, before the
    // store whose port it was given.
    HubFixture::TearDown();
    proxy.reset();
    store.reset();
  }
  std::unique_ptr<StoreServer> store;
  std::unique_ptr<FaultProxy> proxy;
};

TEST_F(HubLinks, MadeSharedAndDeleted) {
  // A known text, so that finding the link's address there later proves that the hub put it there.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  std::vector<std::string> heard;
  QObject::connect(hub.get(), &vorn::State::link_added,
                   [&](std::uint32_t) { heard.push_back("added"); });
  QObject::connect(hub.get(), &vorn::State::unfinished_link_count_changed,
                   [&](int n) { heard.push_back("unfinished " + std::to_string(n)); });
  std::uint32_t id = engine::api::create_link(
      hub->engine(), {make_file("photos.zip", 300000).string()}, "", false);
  ASSERT_NE(0u, id);
  // An id from create_link is not yet a model: that appears once polling has brought the engine's
  // report to the hub.
  ASSERT_TRUE(wait_until([&] { return hub->find_link(id) != nullptr; }));
  vorn::LinkModel& model = *hub->find_link(id);
  int ready = 0, deletions = 0;
  QObject::connect(&model, &vorn::LinkModel::ready_here, [&](std::uint32_t) { ++ready; });
  QObject::connect(&model, &vorn::LinkModel::deleted, [&] { ++deletions; });

  ASSERT_TRUE(wait_until([&] { return model.status() == status::finished; }))
      << "status " << model.status();
  EXPECT_EQ(1, ready);
  EXPECT_EQ(QStringLiteral("photos.zip"), model.name());
  EXPECT_EQ(300000, model.size());
  EXPECT_TRUE(model.is_done());
  EXPECT_FLOAT_EQ(1.0f, model.progress());
  QUrl url = model.url();
  ASSERT_FALSE(url.isEmpty());
  std::string no_title;
  // An empty record for link_transaction to fill. Its note holds the address and its label the key
  // that ends the address; both are optional, so they are checked before they are read.
  engine::LinkTransaction record(0, no_title, 0, {}, {}, 0, 0, 0, vimo::UUID(), "", "", false);
  ASSERT_EQ(1, engine::api::link_transaction(hub->engine(), id, record));
  ASSERT_TRUE(record.note && record.label);
  EXPECT_EQ(*record.note, url.toString().toStdString())
      << "the service's own address, which opens the link's page";
  EXPECT_TRUE(url.path().endsWith(QString::fromStdString("/" + *record.label)));
  EXPECT_EQ(url.toString(), QGuiApplication::clipboard()->text()) << "shared when ready";
  EXPECT_FALSE(url.toString().contains(QLatin1String("alice"))) << "no address of the user";
  EXPECT_EQ(0, hub->unfinished_link_count());

  // The hub marks the model deleted at once, while the deleted signal waits for the engine's
  // confirmation. That is why is_deleted is checked before the wait and the signal's count after
  // it.
  hub->delete_link(id);
  EXPECT_TRUE(model.is_deleted()) << "shown before the engine answers";
  ASSERT_TRUE(wait_until([&] { return deletions == 1; })) << "the engine never confirmed";
  EXPECT_TRUE(model.is_deleted());
  EXPECT_EQ(0, hub->unfinished_link_count());
  // Only the first and last entries are compared, since what is heard in between depends on how
  // the upload goes.
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ("added", heard.front());
  EXPECT_EQ("unfinished 0", heard.back());
}

TEST_F(HubLinks, TheOwnersAddressOpensTheOwnersPageAndDownloadsTheFile) {
  const boost::filesystem::path file = make_file("notes.bin", 200000);
  std::uint32_t id = engine::api::create_link(hub->engine(), {file.string()}, "", false);
  ASSERT_NE(0u, id);
  ASSERT_TRUE(wait_until([&] { return status_of(id) == status::finished; }));
  const vorn::LinkModel& model = *hub->find_link(id);
  const QUrl shared = model.url(), own = model.url(true);
  ASSERT_FALSE(shared.isEmpty());
  EXPECT_EQ(shared, own.adjusted(QUrl::RemoveQuery)) << "the same page, only the query added";
  const engine::api::OwnerQueryKeys keys = engine::api::owner_query_keys();
  // The query is read encoded and its values are taken out decoded, so a character such as the @
  // in Alice's address compares as plain text.
  const QUrlQuery query(own.query(QUrl::FullyEncoded));
  EXPECT_EQ(hub->link_suffix(),
            query.queryItemValue(QString::fromStdString(keys.suffix), QUrl::FullyDecoded));
  EXPECT_EQ(QString::fromLatin1(alice),
            query.queryItemValue(QString::fromStdString(keys.owner), QUrl::FullyDecoded));
  EXPECT_EQ(shared.toString(), QGuiApplication::clipboard()->text()) << "others get no suffix";

  // The service's page takes the owner's address, tells its owner apart,
  // and its download is the file.
  int code = 0;
  const QString page = QString::fromUtf8(get(own, code));
  ASSERT_EQ(200, code) << page.toStdString();
  EXPECT_TRUE(page.contains(QLatin1String("You shared these files"))) << page.toStdString();
  // The copied address opens the same page for anyone, without the owner's line.
  const QString others = QString::fromUtf8(get(shared, code));
  EXPECT_EQ(200, code) << others.toStdString();
  EXPECT_FALSE(others.contains(QLatin1String("You shared"))) << others.toStdString();
  // Takes the first href on the page, so the test relies on the download link coming before any
  // other.
  const QRegularExpressionMatch anchor =
      QRegularExpression(QStringLiteral("href=\"([^\"]+)\"")).match(page);
  ASSERT_TRUE(anchor.hasMatch()) << page.toStdString();
  // An href may be relative, so it is resolved against the address the page was fetched from.
  const QByteArray body = get(own.resolved(QUrl(anchor.captured(1))), code);
  EXPECT_EQ(200, code);
  std::ifstream in(file.string(), std::ios::binary);
  const std::string sent((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Compared inside EXPECT_TRUE, so a mismatch does not print 200000 bytes twice.
  EXPECT_TRUE(body.toStdString() == sent) << "the download differs from the file";
}

}  // namespace
