/*
 * Exercises the selectable rows for users, devices and e-mail addresses, mostly through their
 * shared base class, so that one set of checks covers the three kinds. The fixture signs up a user
 * and builds a row of each kind, paired with spies on that kind's signals and with the key those
 * signals should carry. The tests click the row or its toggle, or send it pointer events, then
 * compare the toggle's look with what the spies recorded. The last test is about lifetime: rows
 * dropped by a handler of their own signal must last until deferred deletes are delivered.
 */
#include "vorn-gui-qt/toolkit/widgets/recipient_item.hh"

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "vorn-gui-qt/hub/tests/hub_fixture.hh"
#include "vorn-gui-qt/hub/user_model.hh"
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/meta/shared_widget.hh"
#include "vorn-gui-qt/toolkit/painting/icon_provider.hh"
#include "vorn-gui-qt/toolkit/painting/round_picture.hh"
#include "vorn-gui-qt/toolkit/tests/events.hh"
#include "vorn-gui-qt/toolkit/text/texts.hh"
#include "vorn-gui-qt/toolkit/widgets/toggle_button.hh"

namespace {

using vorn::DeviceItem;
using vorn::EmailItem;
using vorn::make_shared_widget;
using vorn::RecipientItem;
using vorn::RoundPicture;
using vorn::ToggleButton;
using vorn::UserItem;

vorn::Device device(const char* id, const char* name, int kind) {
  vorn::Device record;
  record.id = QString::fromUtf8(id);
  record.name = QString::fromUtf8(name);
  record.kind = kind;
  return record;
}

/// A click on the row's name, away from its toggle.
void click_row(RecipientItem* item) {
  // The event goes straight to the row and not to the label under that point, so it is the row's
  // own mouse handling that gets tested.
  QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, item->name()->geometry().center());
}

class RecipientItems : public vorn_test::HubFixture {
 protected:
  // The sign-up follows the base's set-up and comes before any test body, since the rows are built
  // from hub->me() and compared with hub->my_id().
  void SetUp() override {
    HubFixture::SetUp();
    sign_up_alice();
  }

  /// A row of each kind, made selected or not, with the spies of its own
  /// selected and deselected signals and the key they carry.
  struct Kind {
    const char* name;
    std::shared_ptr<RecipientItem> item;
    // Held by pointer, so that a spy keeps its address and its connection while the vector moves
    // its entries as it grows.
    std::unique_ptr<QSignalSpy> on;
    std::unique_ptr<QSignalSpy> off;
    // The arguments of one emission in order. It is compared as a whole with what the spy
    // recorded, so a missing or swapped argument fails too.
    QVariantList key;
  };
  // The signals differ from class to class, so the spies are connected here, while the concrete
  // type is still known; after that the tests need only the base.
  std::vector<Kind> every_kind(bool selected) {
    std::vector<Kind> kinds;
    vorn::UserModel& other = hub->user(424242);
    auto user = make_shared_widget<UserItem>(&other, selected);
    kinds.push_back({"user", user,
                     std::make_unique<QSignalSpy>(user.get(), &RecipientItem::selected),
                     std::make_unique<QSignalSpy>(user.get(), &RecipientItem::deselected),
                     QVariantList{424242u}});
    auto own = make_shared_widget<DeviceItem>(&hub->me(), device("dev-1", "Laptop", 13), selected);
    kinds.push_back({"device", own,
                     std::make_unique<QSignalSpy>(own.get(), &DeviceItem::device_selected),
                     std::make_unique<QSignalSpy>(own.get(), &DeviceItem::device_deselected),
                     QVariantList{hub->my_id(), QStringLiteral("dev-1")}});
    auto email = make_shared_widget<EmailItem>(QStringLiteral("carol@example.com"), selected);
    kinds.push_back({"e-mail", email,
                     std::make_unique<QSignalSpy>(email.get(), &EmailItem::email_selected),
                     std::make_unique<QSignalSpy>(email.get(), &EmailItem::email_deselected),
                     QVariantList{QStringLiteral("carol@example.com")}});
    for (Kind& kind : kinds) {
      // No layout holds these rows, so they take their preferred size and are shown first; clicks
      // and position checks depend on that geometry.
      kind.item->resize(kind.item->sizeHint());
      kind.item->show();
    }
    return kinds;
  }
};

TEST_F(RecipientItems, AClickAnywhereOnTheRowTogglesItAndSignalsTheKeyOnce) {
  // The loop keeps the returned vector alive to its last turn, and with it the rows and spies. The
  // rows start selected, so the first click has to deselect.
  for (Kind& kind : every_kind(true)) {
    SCOPED_TRACE(kind.name);
    ToggleButton* toggle = kind.item->toggle_button();
    EXPECT_EQ(toggle->path(), RecipientItem::on_picture);
    click_row(kind.item.get());
    EXPECT_EQ(kind.off->count(), 1);
    EXPECT_EQ(kind.on->count(), 0);
    // Ends the test when nothing was recorded, because at(0) on the next line needs at least one
    // entry.
    ASSERT_EQ(kind.off->count(), 1);
    EXPECT_EQ(kind.off->at(0), kind.key);
    EXPECT_EQ(toggle->path(), RecipientItem::off_picture);
    EXPECT_FALSE(kind.item->is_selected());
    // The toggle itself does the same the other way.
    toggle->click();
    EXPECT_EQ(kind.on->count(), 1);
    EXPECT_EQ(kind.on->at(0), kind.key);
    EXPECT_TRUE(kind.item->is_selected());
  }
}

TEST_F(RecipientItems, ThePointerAnywhereOnTheRowShowsTheTogglesHoverLook) {
  // Size, aspect mode and filter have to match the toggle's own scaling, as the images are
  // compared pixel by pixel.
  const QPixmap hover =
      QPixmap(RecipientItem::off_picture + QLatin1String(vorn::IconButton::hover_suffix))
          .scaled(RecipientItem::toggle_side, RecipientItem::toggle_side, Qt::IgnoreAspectRatio,
                  Qt::SmoothTransformation);
  for (Kind& kind : every_kind(false)) {
    SCOPED_TRACE(kind.name);
    ToggleButton* toggle = kind.item->toggle_button();
    // Only the row is sent the enter event, so the toggle can reach its hover state only if the
    // row passes it on.
    vorn_test::enter(kind.item.get());
    EXPECT_EQ(toggle->state(), ToggleButton::OffHover);
    EXPECT_EQ(toggle->shown_picture().toImage(), hover.toImage());
    EXPECT_EQ(kind.item->cursor().shape(), Qt::PointingHandCursor);
    vorn_test::leave(kind.item.get());
    EXPECT_EQ(toggle->state(), ToggleButton::Off);
    EXPECT_NE(toggle->shown_picture().toImage(), hover.toImage());
  }
}

TEST_F(RecipientItems, RowsHaveTheirFixedLayout) {
  for (Kind& kind : every_kind(false)) {
    SCOPED_TRACE(kind.name);
    RecipientItem* item = kind.item.get();
    // The tallest of picture, toggle and name sets the height. The name's share depends on the
    // font, so it is asked for instead of being written as a number.
    const int content = std::max({RecipientItem::picture_side, RecipientItem::toggle_side,
                                  item->name()->sizeHint().height()});
    EXPECT_EQ(item->sizeHint(),
              QSize(vorn::ColoredWidget::default_width, content + 2 * RecipientItem::top_margin));
    EXPECT_EQ(item->round_picture()->x(), RecipientItem::side_margin);
    EXPECT_EQ(item->round_picture()->size(),
              QSize(RecipientItem::picture_side, RecipientItem::picture_side));
    EXPECT_EQ(item->name()->x(),
              RecipientItem::side_margin + RecipientItem::picture_side + RecipientItem::spacing);
    // QRect::right() is the last column inside the rectangle, hence the minus 1: in a row 300 wide
    // with a margin of 15 it would be 284, leaving columns 285 to 299 free.
    EXPECT_EQ(item->toggle_button()->geometry().right(),
              item->width() - 1 - RecipientItem::side_margin);
    EXPECT_EQ(item->palette().color(QPalette::Window), QColor(Qt::white));
  }
}

TEST_F(RecipientItems, TheOwnRowReadsMyselfAndFollowsTheAvatar) {
  vorn::UserModel& me = hub->me();
  auto item = make_shared_widget<UserItem>(&me, false);
  EXPECT_EQ(item->name()->text(), QString::fromUtf8(vorn::toolkit_texts::self_name));
  QSignalSpy selected(item.get(), &RecipientItem::selected);
  item->toggle_button()->click();
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected.at(0).at(0).toUInt(), hub->my_id());
  // The cache key changes with the pixmap's content, so a repainted picture is noticed even if the
  // new avatar looks like the old one.
  const qint64 before = item->round_picture()->round().cacheKey();
  me.invalidate_avatar();
  EXPECT_NE(item->round_picture()->round().cacheKey(), before);
  // Another person's row shows their name.
  UserItem other(&hub->user(424242), false);
  EXPECT_EQ(other.name()->text(), hub->user(424242).fullname());
}

TEST_F(RecipientItems, OwnDevicesCarryTheOwnerAndTheirOwnIds) {
  auto laptop = make_shared_widget<DeviceItem>(&hub->me(), device("dev-1", "Laptop", 13), false);
  auto phone = make_shared_widget<DeviceItem>(&hub->me(), device("dev-2", "Phone", 16), false);
  QSignalSpy first(laptop.get(), &DeviceItem::device_selected);
  QSignalSpy second(phone.get(), &DeviceItem::device_selected);
  laptop->toggle_button()->click();
  phone->toggle_button()->click();
  ASSERT_EQ(first.count(), 1);
  ASSERT_EQ(second.count(), 1);
  // Both rows have the same owner, so the first argument must agree while the second tells the
  // devices apart.
  EXPECT_EQ(first.at(0).at(0), second.at(0).at(0));
  EXPECT_EQ(first.at(0).at(1).toString(), QStringLiteral("dev-1"));
  EXPECT_EQ(second.at(0).at(1).toString(), QStringLiteral("dev-2"));
  EXPECT_EQ(laptop->name()->text(), QStringLiteral("Laptop"));
  // A kind outside the table shows the unknown device instead of failing.
  DeviceItem odd(&hub->me(), device("dev-3", "Toaster", 99), false);
  const QPixmap unknown =
      vorn::IconProvider::instance()->picture(vorn::picture_kinds::unknown_device);
  // The expected picture goes through RoundPicture as well, so both sides get the same scaling and
  // rounding before they are compared.
  RoundPicture expected(unknown, QSize(RecipientItem::picture_side, RecipientItem::picture_side));
  EXPECT_EQ(odd.round_picture()->round().toImage(), expected.round().toImage());
}

TEST_F(RecipientItems, RowsDroppedByTheSearchInTheirOwnSignalOutliveIt) {
  // The search rebuilds its result list whenever the selection changes,
  // from inside the toggled row's signal; under AddressSanitizer a row
  // deleted at that moment would be reported.
  vorn::ListWidget list;
  // These pointers own the rows, as a search's results would; those in `alive` only watch, since a
  // QPointer turns null when its object is destroyed.
  std::vector<std::shared_ptr<RecipientItem>> results;
  std::vector<QPointer<RecipientItem>> alive;
  // The vector behind this loop is gone once the loop ends, so its shared pointers cannot keep the
  // rows alive during the click.
  for (Kind& kind : every_kind(false)) {
    list.add_widget(kind.item, vorn::ListWidget::bottom);
    results.push_back(kind.item);
    alive.emplace_back(kind.item.get());
  }
  const auto rebuild = [&] {
    list.clear();
    results.clear();
  };
  QObject::connect(results[0].get(), &RecipientItem::selected, &list, rebuild);
  list.show();
  click_row(alive[0]);
  EXPECT_TRUE(list.widgets().isEmpty());
  // The handler has already let go of the rows inside the click, yet the objects must still be
  // there, waiting for their deferred delete.
  for (const auto& row : alive) EXPECT_FALSE(row.isNull());
  // A null receiver means the pending deletes of all objects are delivered, which stands in for
  // the return to the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const auto& row : alive) EXPECT_TRUE(row.isNull());
}

}  // namespace
