// The link list and its rows: a link made through the real engine and the
// local object store, shown, hovered, deleted in two clicks; failed and
// uploading links.
#include "vorn-gui-qt/panels/lists/link_item.hh"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "engine/facade/api.hh"
#include "panel_fixture.hh"
#include "store_server.hh"
#include "vorn-gui-qt/hub/models/link_model.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/panels/lists/link_list_view.hh"
#include "vorn-gui-qt/panels/lists/placeholder_item.hh"
#include "vorn-gui-qt/panels/lists/storage_notice.hh"
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/tests/events.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"

namespace {

namespace status = vorn::status;
using objectstore::testing::FaultProxy;
using objectstore::testing::StoreServer;
using vorn_test::PanelFixture;

// Records the pages the interface opens instead of starting a browser.
class OpenedPages : public QObject {
  Q_OBJECT

 public:
  // The handler finds its slot by the name "open", so renaming the slot would break this without a
  // compile error. Only http addresses are caught; other schemes still go to the desktop.
  OpenedPages() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
  // Qt must not keep a handler whose object is gone, so it is taken back here.
  ~OpenedPages() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
  QList<QUrl> pages;

 public Q_SLOTS:
  void open(const QUrl& page) { pages.append(page); }
};

// Stands in for a record from the engine. The 3 and the 4096 reappear in the rows: the badge reads
// 3, and the size 4096 / 1000 = 4.096 reads 4.1 kB.
engine::LinkTransaction link_record(std::uint32_t id, std::int32_t state, const char* name) {
  std::string title = name;
  // The label is the link's key, the note its share address.
  return engine::LinkTransaction(id, title, 1600000000, std::string("k"),
                                 std::string("http://127.0.0.1/l/k"), 3, 4096, state, vimo::UUID(),
                                 "", "", false);
}

// Which of a row's actions show: C copy, O open, D delete, B the badge.
std::string offered(const vorn::LinkItem& item) {
  std::string code;
  // isVisibleTo() asks whether the button would show if the row did, so the rows need no window.
  // The letters come in a fixed order, which lets the tests compare whole strings.
  if (item.clipboard_button()->isVisibleTo(&item)) code += 'C';
  if (item.edit_button()->isVisibleTo(&item)) code += 'O';
  if (item.delete_button()->isVisibleTo(&item)) code += 'D';
  if (item.badge_label()->isVisibleTo(&item)) code += 'B';
  return code;
}

class LinkRows : public PanelFixture {};

TEST_F(LinkRows, HoverOffersTheActionsAndDeletionTakesTwoClicks) {
  hub->on_link(link_record(7001, status::finished, "photos.zip"));
  ASSERT_NE(nullptr, hub->find_link(7001));
  vorn::LinkItem item(hub->find_link(7001));
  QSignalSpy asked(&item, &vorn::LinkItem::delete_requested);
  EXPECT_EQ("B", offered(item)) << "at rest only the badge";
  EXPECT_EQ(QStringLiteral("3"), item.badge_label()->text());
  vorn_test::enter(&item);
  EXPECT_EQ("COD", offered(item));

  struct Step {
    const char* name;
    std::function<void()> act;
    std::string offered;
    bool armed;
    int asked;
  };
  // Each step starts from the state the one before it left, and asked is a running total, so the
  // order matters. Leaving the button between the clicks makes the next click arm again instead of
  // asking.
  const Step steps[] = {
      {"first click arms", [&] { item.delete_button()->click(); }, "D", true, 0},
      {"leaving the button disarms", [&] { vorn_test::leave(item.delete_button()); }, "COD", false,
       0},
      {"first click again", [&] { item.delete_button()->click(); }, "D", true, 0},
      {"the second click asks", [&] { item.delete_button()->click(); }, "COD", false, 1},
      {"leaving the row", [&] { vorn_test::leave(&item); }, "B", false, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(step.offered, offered(item));
    EXPECT_EQ(step.armed, item.delete_armed());
    EXPECT_EQ(step.asked, asked.size());
  }
  EXPECT_EQ(7001u, asked.at(0).at(0).toUInt());

  // The address the hub makes of the link's record, whole, is copied; the
  // browser opens the owner's (with the account's link suffix).
  item.clipboard_button()->click();
  const QString address = hub->find_link(7001)->url().toString();
  EXPECT_FALSE(address.isEmpty());
  EXPECT_EQ(address, QApplication::clipboard()->text());
  vorn_test::enter(&item);
  OpenedPages opened;
  item.edit_button()->click();
  ASSERT_EQ(1, opened.pages.size());
  EXPECT_EQ(hub->find_link(7001)->url(true), opened.pages.front());
  EXPECT_NE(hub->find_link(7001)->url(), opened.pages.front()) << "the owner's own address";
}

TEST_F(LinkRows, AFailedLinkCanStillBeDeleted) {
  // A link the hub knows that fails (one that arrives failed is left out).
  hub->on_link(link_record(7002, status::transferring, "broken.zip"));
  // The same id arrives with a new state, which updates the link the hub already holds.
  hub->on_link(link_record(7002, status::failed, "broken.zip"));
  ASSERT_NE(nullptr, hub->find_link(7002));
  vorn::LinkItem item(hub->find_link(7002));
  EXPECT_EQ(vorn::LinkItem::bar_color.name(), QColor(0x50, 0xD3, 0xED).name());
  EXPECT_EQ(QColor(0xD3, 0x15, 0x15), item.name_color()) << "its name in red";
  vorn_test::enter(&item);
  EXPECT_EQ("D", offered(item)) << "nothing to copy or open, but it can go";
  QSignalSpy asked(&item, &vorn::LinkItem::delete_requested);
  item.delete_button()->click();
  item.delete_button()->click();
  EXPECT_EQ(1, asked.size());
}

TEST_F(LinkRows, AnUploadTicksUntilItIsDone) {
  hub->on_link(link_record(7003, status::transferring, "big.iso"));
  ASSERT_NE(nullptr, hub->find_link(7003));
  vorn::LinkModel& model = *hub->find_link(7003);
  vorn::LinkItem item(&model);
  EXPECT_TRUE(item.ticking());
  EXPECT_TRUE(item.subtitle_label()->text().startsWith(QStringLiteral("Uploading")));
  hub->on_link(link_record(7003, status::transferring, "big.iso"));
  // A second refresh of a row that is already ticking must not start the ticking again.
  item.refresh();
  EXPECT_TRUE(item.ticking()) << "one ticker however often";
  // Every uploading row reads its progress on the list's one ticker.
  hub->on_link(link_record(7004, status::transferring, "other.iso"));
  vorn::LinkItem other(hub->find_link(7004));
  ASSERT_NE(nullptr, item.progress_ticker());
  EXPECT_EQ(item.progress_ticker(), other.progress_ticker());
  EXPECT_TRUE(item.progress_ticker()->isActive());
  // refresh() is not called after this, so the row has to learn of the change through its model.
  hub->on_link(link_record(7003, status::finished, "big.iso"));
  EXPECT_FALSE(item.ticking());
  // The ticker is shared, so a finished row may only leave it; stopping it would freeze the
  // progress of the others.
  EXPECT_TRUE(other.ticking());
  EXPECT_TRUE(item.subtitle_label()->text().contains(QStringLiteral("4.1 kB")))
      << item.subtitle_label()->text().toStdString();
}

class LinkList : public PanelFixture {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once and the test body does not run, so nothing below is started
    // without the store.
    if (!StoreServer::available()) GTEST_SKIP() << "s3rver is not installed (npm ci in testing/)";
    PanelFixture::SetUp();
    store = std::make_unique<StoreServer>();
    // The store has to run first, as the proxy needs its port. The engine is then given the
    // proxy's port, so its requests pass through the proxy.
    proxy = std::make_unique<FaultProxy>(store->port(), "");
    control("POST", "/storage",
            {{"kind", "bucket"},
             {"store",
              "http://127.0.0.1:" + std::to_string(proxy->port()) + "/" + StoreServer::bucket}});
  }
  void TearDown() override {
    // Taken down in the reverse order: the panel side first, then the proxy, then the store, so
    // nothing loses the server it talks to while still in use.
    PanelFixture::TearDown();
    proxy.reset();
    store.reset();
  }
  std::unique_ptr<StoreServer> store;
  std::unique_ptr<FaultProxy> proxy;
};

TEST_F(LinkList, ALinkIsMadeShownAndDeletedFromItsRow) {
  vorn::LinkListView view(hub.get());
  // Connected before the link is created, because the view learns of new links from this signal.
  QObject::connect(hub.get(), &vorn::State::link_added, &view, &vorn::LinkListView::add_link);
  // The placeholder counts as a widget, so the size is 1 both for an empty list and for a single
  // link. That is why its type is checked as well.
  ASSERT_EQ(1, view.list()->widgets().size());
  EXPECT_NE(nullptr, dynamic_cast<vorn::LinkPlaceholder*>(view.list()->widgets()[0].get()));

  // An id of 0 means that no link was made.
  const std::uint32_t id = engine::api::create_link(
      hub->engine(), {make_file("photos.zip", 200000).string()}, "", false);
  ASSERT_NE(0u, id);
  // The row appears only after the hub has announced the link, so it is polled for rather than
  // expected at once.
  ASSERT_TRUE(wait_until([&] { return view.item(id) != nullptr; }));
  // This plain pointer is good only while the row is listed; nothing uses it after the deletion
  // below.
  vorn::LinkItem* item = view.item(id);
  ASSERT_EQ(1, view.list()->widgets().size()) << "the placeholder gave way";
  ASSERT_TRUE(wait_until([&] { return item->model()->status() == status::finished; }));
  EXPECT_FALSE(item->ticking());
  EXPECT_FALSE(item->model()->url().isEmpty());

  vorn_test::enter(item);
  EXPECT_EQ("COD", offered(*item));
  item->delete_button()->click();
  item->delete_button()->click();
  // The second click only asks for the deletion. The row goes later, once the engine has carried
  // it out.
  ASSERT_TRUE(wait_until([&] { return view.item_count() == 0; })) << "the engine never deleted it";
  ASSERT_EQ(1, view.list()->widgets().size());
  EXPECT_NE(nullptr, dynamic_cast<vorn::LinkPlaceholder*>(view.list()->widgets()[0].get()))
      << "the last link gone, the placeholder is back";
  vorn::StorageNotice* notice = view.storage_notice();
  ASSERT_NE(nullptr, notice);
  EXPECT_TRUE(notice->isVisibleTo(&view));
  {
    // The notice has the bottom of the view to itself: the empty list's
    // words stay in sight above it.
    view.resize(view.sizeHint());
    view.show();
    QCoreApplication::processEvents();
    const auto* placeholder = static_cast<vorn::PlaceholderItem*>(view.list()->widgets()[0].get());
    const QLabel* words = placeholder->second_text();
    // The words sit deep inside the list, so their corner is mapped to the view; only then can the
    // rectangle be compared with the notice's geometry.
    const QRect shown(words->mapTo(&view, QPoint(0, 0)), words->size());
    EXPECT_FALSE(shown.intersects(notice->geometry()))
        << "words at y " << shown.top() << ".." << shown.bottom() << ", the notice from "
        << notice->geometry().top();
    EXPECT_GE(view.height(), notice->height() + shown.bottom());
  }
  // What it says: how much the account's links hold, and where to see more.
  const std::int64_t holds = hub->account().account_bytes_a.get();
  // Follows the notice's own choice of text: a positive count is shown as a size, while 0 or less
  // gives a sentence without one.
  if (holds > 0)
    EXPECT_TRUE(notice->text_line()->text().contains(vorn::format_byte_size(holds)))
        << notice->text_line()->text().toStdString();
  else
    EXPECT_FALSE(notice->text_line()->text().isEmpty());
  OpenedPages opened;
  QTest::mouseClick(notice->link_line(), Qt::LeftButton);
  ASSERT_EQ(1, opened.pages.size());
  // The recorder catches http alone, so this also relies on the hub's page address using that
  // scheme.
  EXPECT_EQ(hub->web_page_url(QStringLiteral("storage")), opened.pages.front());
  EXPECT_FALSE(notice->isVisibleTo(&view)) << "the notice went with its link";
  // The same model once more: listed once, and its signals reach the view once.
  view.add_item(hub->find_link(id));
  EXPECT_EQ(0u, view.item_count()) << "a deleted link is not listed again";
}

}  // namespace

#include "links.moc"
