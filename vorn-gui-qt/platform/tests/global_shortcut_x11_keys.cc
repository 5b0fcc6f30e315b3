#include "vorn-gui-qt/platform/global_shortcut_x11.hh"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace {

using vorn::x11_key_combination;

TEST(X11KeyCombination, NamesKeysAndModifiersAsTheServerDoes) {
  constexpr std::uint16_t shift = XCB_MOD_MASK_SHIFT;
  constexpr std::uint16_t control = XCB_MOD_MASK_CONTROL;
  constexpr std::uint16_t alt = XCB_MOD_MASK_1;
  constexpr std::uint16_t super = XCB_MOD_MASK_4;
  const struct {
    const char* sequence;
    std::uint32_t keysym;
    std::uint16_t modifiers;
  } rows[] = {
      {"Meta+Shift+S", 's', super | shift},
      {"Ctrl+Alt+T", 't', control | alt},
      {"Ctrl+1", '1', control},
      {"Ctrl+F5", 0xffc2, control},
      {"Alt+F12", 0xffc9, alt},
      {"Ctrl+Space", ' ', control},
      {"Ctrl+Return", 0xff0d, control},
      {"Shift+Home", 0xff50, shift},
      {"Ctrl+PgDown", 0xff56, control},
      {"Meta+Print", 0xff61, super},
      {"Ctrl+/", '/', control},
      {"Num+5", 0xffb5, 0},
      {"Ctrl+Num++", 0xffab, control},
      {"Num+Enter", 0xff8d, 0},
      {"Ctrl+Meta+Alt+Shift+Z", 'z', control | super | alt | shift},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sequence);
    auto combination = x11_key_combination(
        QKeySequence(QString::fromLatin1(row.sequence), QKeySequence::PortableText));
    ASSERT_TRUE(combination.has_value());
    EXPECT_EQ(row.keysym, combination->keysym);
    EXPECT_EQ(row.modifiers, combination->modifiers);
  }
}

TEST(X11KeyCombination, HasNoFormForNothingOrUnknownKeys) {
  EXPECT_FALSE(x11_key_combination(QKeySequence()).has_value());
  EXPECT_FALSE(
      x11_key_combination(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_VolumeUp)))
          .has_value());
}

// The first combination decides; the rest of a sequence is not grabbed.
TEST(X11KeyCombination, TakesTheFirstCombinationOfASequence) {
  auto combination = x11_key_combination(
      QKeySequence(QStringLiteral("Ctrl+K, Ctrl+C"), QKeySequence::PortableText));
  ASSERT_TRUE(combination.has_value());
  EXPECT_EQ(std::uint32_t('k'), combination->keysym);
}

}  // namespace
