// The recipient search against the real hub: what it lists for a text,
// the user's own devices, addresses nobody has, and what Return and the
// pointer do.
#include "vorn-gui-qt/panels/search_field.hh"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>

#include "panel_fixture.hh"
#include "vorn-gui-qt/hub/user_model.hh"
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/tests/events.hh"
#include "vorn-gui-qt/toolkit/text/texts.hh"
#include "vorn-gui-qt/toolkit/widgets/no_results_item.hh"
#include "vorn-gui-qt/toolkit/widgets/recipient_item.hh"
#include "vorn-gui-qt/toolkit/widgets/toggle_button.hh"

namespace {

using vorn::Recipient;
using vorn_test::Driver;
using vorn_test::PanelFixture;

// Each test gets a SearchField of its own over the fixture's hub. The tests act on it through its
// line edit or its rows, then judge the outcome by the kinds of rows in its list and by what it
// reports as selected.
class SearchFieldTest : public PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    field = std::make_unique<vorn::SearchField>(*hub);
    field->show();
  }
  // The field was built on the fixture's hub, so it goes first, while that hub is still there.
  void TearDown() override {
    field.reset();
    PanelFixture::TearDown();
  }
  // Users the engine reported as the account's, named `Person 01` and on.
  std::vector<std::uint32_t> add_people(int count) {
    std::vector<std::uint32_t> ids;
    for (int i = 1; i <= count; ++i) {
      engine::User user;
      // Ids follow the number in the name: `Person 01` is 5001 and stands at index 0 of the
      // returned vector, so people[1] is `Person 02`. A second call in the same test would hand
      // out the same ids again.
      user.id = 5000 + static_cast<std::uint32_t>(i);
      // Two digits keep a name from being the beginning of another one: `Person 07` matches one
      // person, while a bare `Person 2` would also match `Person 20`.
      user.name = "Person " + std::string(i < 10 ? "0" : "") + std::to_string(i);
      user.contact = true;
      // The hub is told directly, without the service or the engine taking part, so these people
      // exist for the list alone.
      hub->on_user(user);
      ids.push_back(user.id);
    }
    return ids;
  }
  // The list mixes several kinds of rows behind one base type, so they are told apart by dynamic
  // type. A row of a class derived from T would count as well.
  template <class T>
  int count_of() const {
    int n = 0;
    for (const auto& row : field->list()->widgets())
      if (dynamic_cast<T*>(row.get()) != nullptr) ++n;
    return n;
  }
  // Null when no row is of that kind, so tests assert a count or the pointer before going through
  // it. The row belongs to the list: fetch it again after anything that rebuilds the list.
  template <class T>
  T* first_of() const {
    for (const auto& row : field->list()->widgets())
      if (auto* item = dynamic_cast<T*>(row.get())) return item;
    return nullptr;
  }
  // setText signals a change just when the text differs from the one there, so typing the same
  // text twice in a row starts no second search.
  void type(const QString& text) { field->line_edit()->setText(text); }
  void press_return() { key(field->line_edit(), Qt::Key_Return); }

  std::unique_ptr<vorn::SearchField> field;
};

TEST_F(SearchFieldTest, ATextListsAtMostTwentyPeople) {
  // More people than the cap, so the count shows the cut and not simply all the matches.
  add_people(25);
  type(QStringLiteral("Person"));
  EXPECT_EQ(vorn::SearchField::max_results, count_of<vorn::UserItem>());
  type(QStringLiteral("Person 07"));
  // Asserted, not merely expected: the next line goes through first_of, which is null without a
  // row.
  ASSERT_EQ(1, count_of<vorn::UserItem>());
  EXPECT_EQ(QStringLiteral("Person 07"), first_of<vorn::UserItem>()->name()->text());
  type(QStringLiteral("  person 07 "));
  EXPECT_EQ(1, count_of<vorn::UserItem>()) << "trimmed, any letter case";
}

TEST_F(SearchFieldTest, TheCasesOfAText) {
  std::vector<std::uint32_t> people = add_people(3);
  struct Row {
    const char* text;
    // Rows expected of each kind. `users` leaves out the user himself, who is added where the
    // counts are compared.
    int users, emails, no_results;
  };
  const Row rows[] = {
      {"Person", 3, 0, 0},
      {"qqqq", 0, 0, 1},             // nobody: said so
      {"zed@example.com", 0, 1, 0},  // a whole address nobody has
      {"zed@example", 0, 0, 1},      // part of an address
      {"", 3, 0, 0},                 // everyone, and the user himself
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // One field takes all the texts in turn, so each row also checks that the rows of the text
    // before are gone. Neighbouring rows need different texts, or no change would be signalled.
    type(QString::fromUtf8(row.text));
    // The empty text lists the user himself too: 3 people and 1 make 4. For the other texts
    // nothing is added.
    EXPECT_EQ(row.users + (row.text[0] == '\0' ? 1 : 0), count_of<vorn::UserItem>());
    EXPECT_EQ(row.emails, count_of<vorn::EmailItem>());
    EXPECT_EQ(row.no_results, count_of<vorn::NoResultsItem>());
  }
}

TEST_F(SearchFieldTest, AnAddressIsChosenWithReturnAndShownTicked) {
  const QString zed = QStringLiteral("zed@example.com");
  type(zed);
  ASSERT_EQ(1, count_of<vorn::EmailItem>());
  // Not ticked before the choice, so the tick seen at the end can come from nothing but the
  // choice.
  EXPECT_FALSE(first_of<vorn::EmailItem>()->is_selected());
  press_return();
  ASSERT_EQ(1u, field->selected().size());
  EXPECT_EQ(zed, *field->selected().front().email);
  EXPECT_TRUE(field->query().isEmpty()) << "a new choice starts afresh";
  // Typed again, the address shows as chosen.
  type(zed);
  // The choice emptied the box, so the same address was a real change of text and made a new row.
  ASSERT_EQ(1, count_of<vorn::EmailItem>());
  EXPECT_TRUE(first_of<vorn::EmailItem>()->is_selected());
}

TEST_F(SearchFieldTest, TheServiceAnswersForAWholeAddress) {
  bob_driver();
  // The spy stands before the text is typed, so an early answer cannot be missed.
  QSignalSpy answered(hub.get(), &vorn::State::search_results_changed);
  type(QString::fromLatin1(bob));
  // Read before waiting for the answer: the address row is what the field shows on its own
  // meanwhile.
  EXPECT_EQ(1, count_of<vorn::EmailItem>()) << "unknown here at first";
  ASSERT_TRUE(wait_until([&] { return answered.size() == 1; }));
  ASSERT_EQ(1, count_of<vorn::UserItem>()) << "the service's answer replaces it";
  EXPECT_EQ(0, count_of<vorn::EmailItem>());
  EXPECT_EQ(QStringLiteral("Bob"), first_of<vorn::UserItem>()->name()->text());
}

TEST_F(SearchFieldTest, ReturnConfirmsALostFocusDoesNot) {
  std::vector<std::uint32_t> people = add_people(2);
  // The box can lose the focus only if it had it, which takes an active window.
  field->window()->activateWindow();
  type(QStringLiteral("Person 02"));
  // QLineEdit reports editingFinished for a lost focus just as for Return, so a choice hung on
  // that signal alone would be made here.
  field->line_edit()->clearFocus();
  QApplication::processEvents();
  EXPECT_FALSE(field->has_selection()) << "leaving the box chooses nobody";
  press_return();
  ASSERT_EQ(1u, field->selected().size());
  EXPECT_EQ(people[1], field->selected().front().user_id);
  // Return on an empty box takes back the first choice (the lowest id,
  // addresses first).
  type(QStringLiteral("zed@example.com"));
  press_return();
  ASSERT_EQ(2u, field->selected().size());
  // The choices are now the address and `Person 02`. The address stands in front, so the next
  // Return takes it back and leaves people[1].
  EXPECT_TRUE(field->selected().front().email.is_initialized());
  press_return();
  ASSERT_EQ(1u, field->selected().size());
  EXPECT_EQ(people[1], field->selected().front().user_id);
  // Choosing the same recipient again changes nothing and keeps the text.
  type(QStringLiteral("Per"));
  // people[1] is still chosen from above, so select reports false, and the text is not emptied as
  // it is after a new choice.
  EXPECT_FALSE(field->select(Recipient(people[1])));
  EXPECT_EQ(QStringLiteral("Per"), field->query());
}

TEST_F(SearchFieldTest, ThePointerKeepsWhatWasTyped) {
  add_people(2);
  type(QStringLiteral("Pers"));
  vorn_test::enter(field.get());
  EXPECT_EQ(QStringLiteral("Pers"), field->line_edit()->text());
  // Two, not three: a box emptied by the pointer would list the user himself as well.
  EXPECT_EQ(2, count_of<vorn::UserItem>());
  // focusWidget names the child that would get the keyboard, so this holds even when the window is
  // not the active one.
  EXPECT_EQ(field->line_edit(), field->focusWidget()) << "the box takes the keyboard";
}

TEST_F(SearchFieldTest, AHideEmptiesTheTextWithoutMakingRows) {
  add_people(3);
  type(QStringLiteral("Pers"));
  ASSERT_EQ(3, count_of<vorn::UserItem>());
  // A copy of the row pointers. Comparing with it later compares which rows stand there, not how
  // they look.
  const auto before = field->list()->widgets();
  // Hidden (as when its window goes): no search runs, no row is made.
  field->hide();
  EXPECT_TRUE(field->line_edit()->text().isEmpty());
  EXPECT_EQ(before, field->list()->widgets());
  // Shown again, it searches afresh for the empty text.
  field->show();
  EXPECT_NE(before, field->list()->widgets());
  // A window destroyed with a text typed goes without searching.
  auto window = std::make_unique<QWidget>();
  // A child of `window`, which deletes it on the reset below; the pointer must not be used after
  // that. Getting through the reset is the whole check.
  auto* inner = new vorn::SearchField(*hub, window.get());
  window->show();
  inner->line_edit()->setText(QStringLiteral("Pers"));
  window.reset();
}

TEST_F(SearchFieldTest, TickingAndUntickingRowsChangesTheChoice) {
  std::vector<std::uint32_t> people = add_people(4);
  // Every click rebuilds the list from inside the clicked row's signal.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 4; ++i) {
      // Typed anew for each person, because a new choice empties the box.
      type(QStringLiteral("Person"));
      vorn::UserItem* row = nullptr;
      // Found by name, not by position, as the order of the rows may change once some are chosen.
      for (const auto& widget : field->list()->widgets())
        if (auto* item = dynamic_cast<vorn::UserItem*>(widget.get()))
          if (item->name()->text() == QStringLiteral("Person 0%1").arg(i + 1)) row = item;
      ASSERT_NE(nullptr, row);
      row->toggle_button()->click();
      QApplication::processEvents();
    }
    EXPECT_EQ(4u, field->selected().size());
    // With an empty text the chosen ones are listed ticked; untick them.
    while (field->has_selection()) {
      type(QString());
      // Chosen people are listed before the others, so the first row is a ticked one. Each pass
      // unticks one, and four passes end the loop with the choice empty for the next round.
      vorn::UserItem* chosen = first_of<vorn::UserItem>();
      ASSERT_NE(nullptr, chosen);
      ASSERT_TRUE(chosen->is_selected());
      chosen->toggle_button()->click();
      QApplication::processEvents();
    }
  }
  field->clear_selection(false);
  EXPECT_TRUE(field->query().isEmpty());
  EXPECT_FALSE(field->has_selection());
  // No rows at all, unlike a search for the empty text, which would list everybody.
  EXPECT_TRUE(field->list()->widgets().isEmpty());
}

TEST_F(SearchFieldTest, TheUsersOwnDevices) {
  // One device (this one): the empty text offers the user himself.
  field->reset(false);
  ASSERT_EQ(1, count_of<vorn::UserItem>());
  EXPECT_EQ(0, count_of<vorn::DeviceItem>());
  EXPECT_EQ(QString::fromUtf8(vorn::toolkit_texts::self_name),
            first_of<vorn::UserItem>()->name()->text());
  // Two more devices: they are offered, this one never.
  std::vector<std::unique_ptr<Driver>> laptops;
  for (const char* name : {"laptop-1", "laptop-2"}) {
    // Each driver signs in from a folder of its own and so counts as a separate device of Alice.
    // The vector keeps them alive to the end of the test.
    laptops.push_back(std::make_unique<Driver>(scratch / name, *service));
    laptops.back()->ok({{"op", "login"}, {"login", alice}, {"password", alice_password}});
  }
  // The field goes before the new sign-in and is built again on the hub that is there afterwards.
  field.reset();
  sign_in_again();
  field = std::make_unique<vorn::SearchField>(*hub);
  field->show();
  ASSERT_EQ(3u, hub->devices().size());
  field->reset(false);
  EXPECT_EQ(2, count_of<vorn::DeviceItem>());
  EXPECT_EQ(0, count_of<vorn::UserItem>()) << "the user himself is not offered beside them";
  for (const auto& widget : field->list()->widgets()) {
    if (auto* device = dynamic_cast<vorn::DeviceItem*>(widget.get())) {
      EXPECT_NE(hub->this_device()->id, device->device_record().id);
    }
  }
  // A chosen device is not offered again.
  first_of<vorn::DeviceItem>()->toggle_button()->click();
  QApplication::processEvents();
  ASSERT_EQ(1u, field->selected().size());
  EXPECT_TRUE(field->selected().front().device.is_initialized());
  // A chosen device that was offered again as well would make three.
  EXPECT_EQ(2, count_of<vorn::DeviceItem>()) << "one chosen (ticked) and one offered";
  int ticked = 0;
  for (const auto& widget : field->list()->widgets())
    if (auto* device = dynamic_cast<vorn::DeviceItem*>(widget.get()))
      ticked += device->is_selected() ? 1 : 0;
  EXPECT_EQ(1, ticked);
}

TEST_F(SearchFieldTest, TheUserHimselfComesFirstForAText) {
  std::vector<std::uint32_t> people = add_people(2);
  type(QStringLiteral("A"));
  // Results are handed over directly, with the user in the middle, so his place at the front must
  // be the field's doing.
  field->apply_results({people[0], hub->my_id(), people[1]});
  ASSERT_GE(field->results().size(), 3u);
  EXPECT_EQ(hub->my_id(), field->results().front().user_id);
  field->set_text(QString());
  field->apply_results({people[0], hub->my_id()});
  // A result with the user's own id passes if it names a device: his devices may be offered where
  // he himself may not.
  for (const Recipient& r : field->results())
    EXPECT_TRUE(r.user_id != hub->my_id() || r.device.is_initialized())
        << "never the person himself for the empty text";
}

}  // namespace
