// Fonts and text styles against the real font database.
#include "vorn-gui-qt/toolkit/text/styles.hh"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "vorn-gui-qt/resources/fonts.hh"
#include "vorn-gui-qt/resources/texts.hh"

namespace {

namespace styles = vorn::styles;

const vorn::BundleFonts& bundle_fonts() {
  static const vorn::BundleFonts fonts = vorn::register_bundle_fonts();
  return fonts;
}

TEST(Font, SizesBecomePixelSizesRoundedDown) {
  // A style's size is its point size on a 96-dot screen.
  const struct {
    int size;
    int pixels;
  } rows[] = {{7, 9},   {8, 10},  {9, 12},  {10, 13}, {11, 14},
              {12, 16}, {13, 17}, {14, 18}, {15, 20}, {24, 32}};
  for (const auto& row : rows) {
    const vorn::Font font(styles::interface_family, row.size, -1);
    EXPECT_EQ(font.pixelSize(), row.pixels) << row.size;
    EXPECT_EQ(font.pointSize(), -1) << row.size;
    EXPECT_EQ(font.styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);
  }
}

TEST(Font, DefaultWeightStaysUnsetAndBoldIsBold) {
  const vorn::Font plain(styles::interface_family, 9, -1);
  EXPECT_FALSE(plain.resolveMask() & QFont::WeightResolved);
  EXPECT_EQ(styles::tab_title_current.font.weight(), QFont::Bold);
  EXPECT_TRUE(QFontInfo(styles::tab_title_current.font).bold());
}

TEST(Fonts, TheBundleFontsLoadUnderTheirFamilies) {
  const vorn::BundleFonts& fonts = bundle_fonts();
  ASSERT_TRUE(fonts.all_loaded());
  EXPECT_EQ(QFontDatabase::applicationFontFamilies(fonts.lucida_grande),
            QStringList{QStringLiteral("DejaVu Sans")});
  EXPECT_EQ(QFontDatabase::applicationFontFamilies(fonts.source_sans),
            QStringList{styles::application_family});
  EXPECT_EQ(QFontDatabase::applicationFontFamilies(fonts.montserrat),
            QStringList{QStringLiteral("Lato")});
  const int bold = QFontDatabase::addApplicationFont(vorn::resources::texts::font_montserrat_bold);
  ASSERT_GE(bold, 0);
  EXPECT_EQ(QFontDatabase::applicationFontFamilies(bold), QStringList{QStringLiteral("Lato")});
}

TEST(Fonts, EveryStyleFamilyResolvesToItself) {
  bundle_fonts();
  const struct {
    const char* name;
    const vorn::TextStyle& style;
  } rows[] = {
      {"regular", styles::regular},
      {"body", styles::body},
      {"tab_title_current", styles::tab_title_current},
      {"file_name", styles::file_name},
      {"result_name_bold", styles::result_name_bold},
      {"login_button", styles::login_button},
      {"panel_title", styles::panel_title},
      {"intro_feature_title", styles::intro_feature_title},
      {"intro_page_text", styles::intro_page_text},
      {"placeholder_link", styles::placeholder_link},
      {"settings_title_style", vorn::settings_title_style},
      {"settings_text_style", vorn::settings_text_style},
  };
  for (const auto& row : rows) {
    const QFontInfo info(row.style.font);
    EXPECT_EQ(info.family(), row.style.font.family()) << row.name;
    EXPECT_EQ(info.pixelSize(), row.style.font.pixelSize()) << row.name;
  }
  EXPECT_EQ(QFontInfo(styles::regular.font).family(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(QFontInfo(styles::intro_page_title.font).family(), QStringLiteral("Open Sans"));
}

TEST(TextStyle, AppliedToALabelSetsAlignmentFontAndColour) {
  QLabel label;
  label.setAlignment(Qt::AlignRight);
  styles::item_detail_hover.apply(&label);
  EXPECT_EQ(label.alignment(), Qt::AlignLeft | Qt::AlignVCenter);
  EXPECT_EQ(label.font(), styles::item_detail_hover.font);
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    EXPECT_EQ(label.palette().color(group, QPalette::WindowText), styles::item_detail_hover.color);
}

TEST(TextStyle, AppliedAsAWidgetLeavesAlignmentAndTheTextRole) {
  QLabel label;
  label.setAlignment(Qt::AlignRight | Qt::AlignBottom);
  styles::login_error.apply(static_cast<QWidget*>(&label));
  EXPECT_EQ(label.alignment(), Qt::AlignRight | Qt::AlignBottom);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), styles::login_error.color);

  QLineEdit edit;
  const QColor typed = edit.palette().color(QPalette::Text);
  styles::search_input.apply(&edit);
  EXPECT_EQ(edit.font(), styles::search_input.font);
  EXPECT_EQ(edit.palette().color(QPalette::WindowText), QColor(37, 37, 37));
  EXPECT_EQ(edit.palette().color(QPalette::Text), typed);
}

}  // namespace

namespace {

TEST(LightPalette, StaysLightWhateverTheDesktopsPaletteIs) {
  const QPalette before = QApplication::palette();
  // A dark desktop theme: light text on dark windows and fields.
  QPalette dark(QColor(40, 40, 40));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  QApplication::setPalette(dark);
  const QPalette light = vorn::light_palette();
  QApplication::setPalette(before);
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
    EXPECT_GT(light.color(QPalette::Active, role).lightness(), 200) << role;
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    EXPECT_LT(light.color(QPalette::Active, role).lightness(), 80) << role;
}

}  // namespace

namespace {

// The button sheets are read by Qt's style sheet parser: a look it cannot
// read is dropped without a word, so each is checked on the drawn button.
TEST(ButtonSheet, EveryLookIsDrawnInItsColours) {
  const styles::ButtonColours* all[] = {&styles::main_button, &styles::web_button,
                                        &styles::popup_accept_button, &styles::popup_later_button};
  for (const styles::ButtonColours* colours : all) {
    QPushButton button;
    button.setStyleSheet(styles::button_sheet(*colours, QStringLiteral("padding: 10px 30px;")));
    button.resize(120, 40);
    auto ground_at_centre = [&] {
      return button.grab().toImage().pixelColor(button.width() / 2, button.height() / 2).rgb();
    };
    EXPECT_EQ(colours->ground.rgb(), ground_at_centre()) << colours->ground.name().toStdString();
    if (colours->disabled_ground.isValid()) {
      button.setEnabled(false);
      EXPECT_EQ(colours->disabled_ground.rgb(), ground_at_centre())
          << colours->disabled_ground.name().toStdString();
    }
  }
  const QString later =
      styles::button_sheet(styles::popup_later_button, QStringLiteral("padding: 0px;"));
  EXPECT_TRUE(later.contains(QStringLiteral("border-top: 1px solid"))) << later.toStdString();
}

}  // namespace
