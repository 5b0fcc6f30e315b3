// Fonts and text styles against the real font database.
#include "vorn-gui-qt/toolkit/text/styles.hh"

#include <iterator>
#include <vector>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "vorn-gui-qt/resources/fonts.hh"
#include "vorn-gui-qt/resources/texts.hh"
#include "vorn-gui-qt/toolkit/painting/gradient_bar.hh"

namespace {

namespace styles = vorn::styles;

// The static registers the fonts on the first call and later calls return the same ids, so tests
// can ask for them in any order without registering them twice. Some tests call it only for that
// effect and drop the result.
const vorn::BundleFonts& bundle_fonts() {
  static const vorn::BundleFonts fonts = vorn::register_bundle_fonts();
  return fonts;
}

// The table follows size * 96 / 72. Size 11 gives 14.67 and size 14 gives 18.67, so their rows (14
// and 18) are the ones that would fail if the result were rounded to the nearest pixel instead of
// down.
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
    // A QFont holds either a pixel size or a point size. The -1 proves that no point size is left
    // for the screen's reported resolution to scale.
    EXPECT_EQ(font.pointSize(), -1) << row.size;
    // The strategy is a set of flags, so the one bit is masked out before it is compared.
    EXPECT_EQ(font.styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);
  }
}

TEST(Font, DefaultWeightStaysUnsetAndBoldIsBold) {
  const vorn::Font plain(styles::interface_family, 9, -1);
  // The resolve mask records which attributes were set explicitly. A weight that is not in it can
  // still be taken over from another font when Qt resolves the two.
  EXPECT_FALSE(plain.resolveMask() & QFont::WeightResolved);
  EXPECT_EQ(styles::tab_title_current.font.weight(), QFont::Bold);
  // weight() above only repeats what was asked for, while QFontInfo describes the font that was
  // matched for it.
  EXPECT_TRUE(QFontInfo(styles::tab_title_current.font).bold());
}

TEST(Fonts, TheBundleFontsLoadUnderTheirFamilies) {
  const vorn::BundleFonts& fonts = bundle_fonts();
  // Asserted, not just expected, because the lookups below need valid ids.
  ASSERT_TRUE(fonts.all_loaded());
  // The family names come from inside the font files and need not resemble the field names: the
  // font held as lucida_grande reports DejaVu Sans.
  EXPECT_EQ(QFontDatabase::applicationFontFamilies(fonts.lucida_grande),
            QStringList{QStringLiteral("DejaVu Sans")});
  EXPECT_EQ(QFontDatabase::applicationFontFamilies(fonts.source_sans),
            QStringList{styles::application_family});
  EXPECT_EQ(QFontDatabase::applicationFontFamilies(fonts.montserrat),
            QStringList{QStringLiteral("Lato")});
  // The bold face is added here by its own resource path. It must report the same family as the
  // regular one, so that a style can ask for the family with a bold weight and get this face.
  const int bold = QFontDatabase::addApplicationFont(vorn::resources::texts::font_montserrat_bold);
  // addApplicationFont returns -1 on failure, so 0 is a valid id.
  ASSERT_GE(bold, 0);
  EXPECT_EQ(QFontDatabase::applicationFontFamilies(bold), QStringList{QStringLiteral("Lato")});
}

TEST(Fonts, EveryStyleFamilyResolvesToItself) {
  // Called for its effect: without the registration Qt would quietly substitute another family for
  // any bundled one that the system does not have.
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
    // QFontInfo reports the font really used. If a family is missing, the substitute's name
    // appears here and differs from the requested one.
    const QFontInfo info(row.style.font);
    EXPECT_EQ(info.family(), row.style.font.family()) << row.name;
    EXPECT_EQ(info.pixelSize(), row.style.font.pixelSize()) << row.name;
  }
  // The loop passes for any family that is present, whatever its name, so these two lines pin the
  // actual names. intro_page_title is checked only here.
  EXPECT_EQ(QFontInfo(styles::regular.font).family(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(QFontInfo(styles::intro_page_title.font).family(), QStringLiteral("Open Sans"));
}

TEST(TextStyle, AppliedToALabelSetsAlignmentFontAndColour) {
  QLabel label;
  // Starts from a different alignment, so that the check below proves apply() replaced it.
  label.setAlignment(Qt::AlignRight);
  styles::item_detail_hover.apply(&label);
  EXPECT_EQ(label.alignment(), Qt::AlignLeft | Qt::AlignVCenter);
  EXPECT_EQ(label.font(), styles::item_detail_hover.font);
  // A palette keeps separate colours for each group. Checking all three catches a style that would
  // lose its colour when the window is inactive or the label disabled.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    EXPECT_EQ(label.palette().color(group, QPalette::WindowText), styles::item_detail_hover.color);
}

TEST(TextStyle, AppliedAsAWidgetLeavesAlignmentAndTheTextRole) {
  QLabel label;
  label.setAlignment(Qt::AlignRight | Qt::AlignBottom);
  // The cast selects the handling for a plain widget. Passed as a QLabel*, the label would have
  // its alignment replaced, as in the test above.
  styles::login_error.apply(static_cast<QWidget*>(&label));
  EXPECT_EQ(label.alignment(), Qt::AlignRight | Qt::AlignBottom);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), styles::login_error.color);

  QLineEdit edit;
  // Read before the style is applied, to compare with afterwards. A line edit draws its typed text
  // in the Text role, which a style leaves alone; only WindowText takes the style's colour.
  const QColor typed = edit.palette().color(QPalette::Text);
  styles::search_input.apply(&edit);
  EXPECT_EQ(edit.font(), styles::search_input.font);
  EXPECT_EQ(edit.palette().color(QPalette::WindowText), QColor(37, 37, 37));
  EXPECT_EQ(edit.palette().color(QPalette::Text), typed);
}

}  // namespace

namespace {

TEST(LightPalette, StaysLightWhateverTheDesktopsPaletteIs) {
  // The application palette is shared by the whole test program, so it is kept here and put back
  // before anything is checked.
  const QPalette before = QApplication::palette();
  // A dark desktop theme: light text on dark windows and fields.
  QPalette dark(QColor(40, 40, 40));
  // These values would fail the bounds below if they leaked through: a text of 230 is not under
  // 80, and a base of 30 is not over 200.
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  QApplication::setPalette(dark);
  // Must be called while the dark palette is in force, otherwise the test would prove nothing.
  const QPalette light = vorn::light_palette();
  QApplication::setPalette(before);
  // lightness() runs from 0 to 255, so the bounds ask for clearly light grounds and clearly dark
  // texts without fixing exact shades.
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
    // grab() renders the button without showing it. The button has no text, so the centre pixel,
    // at (60, 20), is the plain ground, well away from the border. Each call draws afresh and so
    // follows a change of the enabled state.
    auto ground_at_centre = [&] {
      return button.grab().toImage().pixelColor(button.width() / 2, button.height() / 2).rgb();
    };
    EXPECT_EQ(colours->ground.rgb(), ground_at_centre()) << colours->ground.name().toStdString();
    // An invalid colour means the look defines no ground of its own for a disabled button, so
    // there is nothing to compare.
    if (colours->disabled_ground.isValid()) {
      button.setEnabled(false);
      EXPECT_EQ(colours->disabled_ground.rgb(), ground_at_centre())
          << colours->disabled_ground.name().toStdString();
    }
  }
  // The centre pixel says nothing about a border, so the later button's top border is looked for
  // in the sheet's text.
  const QString later =
      styles::button_sheet(styles::popup_later_button, QStringLiteral("padding: 0px;"));
  EXPECT_TRUE(later.contains(QStringLiteral("border-top: 1px solid"))) << later.toStdString();
}

}  // namespace

namespace {

// Every text style in one window, each sample named and shown whole. With
// VORN_SCREENS_DIR set (a folder) the window is kept there as
// text-styles.png.
TEST(TextStyleSheet, EverySampleShowsWhole) {
  // With substitute fonts the measured sizes below would belong to other fonts, so the test stops
  // here if a font is absent.
  ASSERT_TRUE(bundle_fonts().all_loaded());
  const struct {
    const char* name;
    const vorn::TextStyle& style;
  } rows[] = {
      {"regular", styles::regular},
      {"menu", styles::menu},
      {"body", styles::body},
      {"error", styles::error},
      {"small_grey", styles::small_grey},
      {"inverse", styles::inverse},
      {"tab_title_normal", styles::tab_title_normal},
      {"tab_title_hover", styles::tab_title_hover},
      {"tab_title_current", styles::tab_title_current},
      {"tab_count_normal", styles::tab_count_normal},
      {"tab_count_current", styles::tab_count_current},
      {"light", styles::light},
      {"message", styles::message},
      {"item_title", styles::item_title},
      {"item_detail", styles::item_detail},
      {"item_detail_hover", styles::item_detail_hover},
      {"item_note", styles::item_note},
      {"file_name", styles::file_name},
      {"file_size", styles::file_size},
      {"drop_hint", styles::drop_hint},
      {"search_input", styles::search_input},
      {"result_name", styles::result_name},
      {"result_name_bold", styles::result_name_bold},
      {"input_text", styles::input_text},
      {"input_note", styles::input_note},
      {"row_text", styles::row_text},
      {"row_note", styles::row_note},
      {"drop_title", styles::drop_title},
      {"drop_detail", styles::drop_detail},
      {"login_caption", styles::login_caption},
      {"login_caption_dark", styles::login_caption_dark},
      {"login_title", styles::login_title},
      {"login_note", styles::login_note},
      {"login_hint", styles::login_hint},
      {"login_field", styles::login_field},
      {"login_error", styles::login_error},
      {"login_status", styles::login_status},
      {"login_link", styles::login_link},
      {"login_small", styles::login_small},
      {"login_button", styles::login_button},
      {"panel_title", styles::panel_title},
      {"panel_text", styles::panel_text},
      {"intro_feature_title", styles::intro_feature_title},
      {"intro_feature_text", styles::intro_feature_text},
      {"intro_page_title", styles::intro_page_title},
      {"intro_page_text", styles::intro_page_text},
      {"form_label", styles::form_label},
      {"form_input", styles::form_input},
      {"placeholder_text", styles::placeholder_text},
      {"placeholder_title", styles::placeholder_title},
      {"placeholder_link", styles::placeholder_link},
      {"settings_title_style", vorn::settings_title_style},
      {"settings_text_style", vorn::settings_text_style},
  };
  QWidget window;
  // Without this the window would not paint its own ground, which the next line makes white.
  window.setAutoFillBackground(true);
  window.setPalette(QPalette(Qt::white));
  auto* outer = new QVBoxLayout(&window);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* bar = new vorn::GradientBar(&window);
  auto* title = new QLabel(QStringLiteral("Text styles: %1 and %2")
                               .arg(styles::interface_family, styles::application_family),
                           bar);
  styles::inverse.apply(title);
  bar->bar_layout()->addWidget(title);
  outer->addWidget(bar);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(16, 8, 16, 12);
  grid->setHorizontalSpacing(18);
  grid->setVerticalSpacing(2);
  std::vector<QLabel*> samples;
  // Rounded up, so that an odd count leaves the extra row on the left: 53 entries give 27, with
  // rows 0 to 26 on the left and 27 to 52 on the right.
  const int half = (static_cast<int>(std::size(rows)) + 1) / 2;
  int row = 0;
  for (const auto& entry : rows) {
    auto* name = new QLabel(QString::fromUtf8(entry.name), &window);
    styles::small_grey.apply(name);
    auto* sample = new QLabel(
        QStringLiteral("Zoë sent 3 files — %1 px").arg(entry.style.font.pixelSize()), &window);
    entry.style.apply(sample);
    // Overrides the alignment that apply() has just set, so it must come after it. All samples
    // then line up in their column.
    sample->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // White and near-white texts are drawn on the header's red.
    if (entry.style.color.lightness() > 230) {
      // A label leaves its ground to its parent unless told to fill it, and on the white window
      // such a text could not be read.
      sample->setAutoFillBackground(true);
      QPalette palette = sample->palette();
      palette.setColor(QPalette::Window, vorn::GradientBar::bottom_color);
      sample->setPalette(palette);
    }
    // Each half takes two columns, name and sample. Entry 27 has 27 % 27 = 0 and so starts again
    // at the top, in columns 2 and 3.
    grid->addWidget(name, row % half, row < half ? 0 : 2);
    grid->addWidget(sample, row % half, row < half ? 1 : 3);
    samples.push_back(sample);
    ++row;
  }
  outer->addLayout(grid);
  // Drawn at its own size, whatever room a desktop's window manager gives.
  window.setAttribute(Qt::WA_DontShowOnScreen);
  // Showing runs the polishing and the layout even though nothing appears on the screen, so the
  // size hint on the next line is up to date.
  window.show();
  window.resize(window.sizeHint());
  // Grabbed before the checks, so the picture is also kept when one of them fails.
  const QImage picture = window.grab().toImage();
  EXPECT_GE(title->height(), title->sizeHint().height()) << "the title is squeezed";
  for (const QLabel* sample : samples) {
    // A label smaller than its size hint would cut its text.
    EXPECT_GE(sample->width(), sample->sizeHint().width()) << sample->text().toStdString();
    EXPECT_GE(sample->height(), sample->sizeHint().height()) << sample->text().toStdString();
    // The samples are direct children of the window, so their geometry is already in its
    // coordinates.
    EXPECT_TRUE(window.rect().contains(sample->geometry())) << sample->text().toStdString();
  }
  // An unset variable reads as an empty string, and then no file is written.
  const QString folder = qEnvironmentVariable("VORN_SCREENS_DIR");
  if (!folder.isEmpty()) {
    EXPECT_TRUE(picture.save(folder + QStringLiteral("/text-styles.png")));
  }
}

}  // namespace
