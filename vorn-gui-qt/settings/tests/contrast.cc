// Every text and picture of the interface against what it is drawn on.
#include "vorn-gui-qt/toolkit/painting/contrast.hh"

#include <gtest/gtest.h>

#include "vorn-gui-qt/settings/window/settings_widgets.hh"
#include "vorn-gui-qt/toolkit/painting/colored_widget.hh"
#include "vorn-gui-qt/toolkit/painting/progress_picture.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"

namespace {

namespace s = vorn::styles;

// The ratio is pinned to known values first, because the next test trusts it for every pair. The
// tolerances differ on purpose: exact ends of the scale get 1e-9, and the grey, known to two
// decimals, gets 0.01.
TEST(Contrast, TheRatioOfKnownPairs) {
  // The top of the scale: with relative luminance 1 for white and 0 for black, (1 + 0.05) / (0 +
  // 0.05) = 21.
  EXPECT_NEAR(21.0, vorn::contrast_ratio(Qt::black, Qt::white), 1e-9);
  // A colour against itself gives equal luminances, so the ratio is 1 whatever the colour; no pair
  // can go lower.
  EXPECT_NEAR(1.0, vorn::contrast_ratio(QColor(120, 30, 200), QColor(120, 30, 200)), 1e-9);
  // #777777 on white is the usual example just above 4.47.
  EXPECT_NEAR(4.48, vorn::contrast_ratio(QColor(0x77, 0x77, 0x77), Qt::white), 0.01);
  // The lighter colour has to be divided by the darker one whichever comes first, so callers need
  // not order their arguments.
  EXPECT_DOUBLE_EQ(vorn::contrast_ratio(Qt::red, Qt::white),
                   vorn::contrast_ratio(Qt::white, Qt::red));
  // White at alpha 128 over black gives 255 * 128 / 255 = 128 in each channel. The toRgb matters
  // because QColor compares the colour model along with the channels.
  EXPECT_EQ(QColor(128, 128, 128), vorn::blended(QColor(255, 255, 255, 128), Qt::black).toRgb());
}

// One thing drawn on one ground. A colour that may be translucent is blended over what lies under
// it before it is stored here, so that the ratio is taken from what the eye sees.
struct Pair {
  // Names the pair in a failure, since the colours alone do not tell which style to change.
  const char* what;
  QColor fore;
  QColor back;
  // The lowest ratio that still passes; a ratio equal to it is accepted.
  double needed;
};

// A text style on one of the backgrounds it is drawn on; large text needs less.
Pair text(const char* what, const vorn::TextStyle& style, const QColor& back) {
  // A QFont holds its size either in pixels or in points and answers -1 for the other, so at most
  // one of these two tests can hold. A 24 pixel font counts as large, a 23 pixel one does not.
  const bool large =
      style.font.pixelSize() >= 24 || style.font.pointSizeF() >= vorn::large_text_points;
  return {what, style.color, back, large ? vorn::large_contrast : vorn::text_contrast};
}

// The pairs are gathered first and judged in a single loop at the end. A new style or button has
// to be added to one of the tables here, as nothing finds it by itself.
TEST(Contrast, EveryTextReadsOnItsBackground) {
  const QColor white(Qt::white);
  const QColor panel = s::background;
  const QColor hovered = vorn::ColoredWidget::highlight;
  std::vector<Pair> pairs;
  // The texts of panels, lists and rows: on white, on the panels' grey and
  // under the pointer's highlight.
  const std::vector<std::pair<const char*, const vorn::TextStyle*>> on_panels = {
      {"regular", &s::regular},
      {"menu", &s::menu},
      {"body", &s::body},
      {"error", &s::error},
      {"small_grey", &s::small_grey},
      {"tab_title_normal", &s::tab_title_normal},
      {"tab_title_hover", &s::tab_title_hover},
      {"tab_title_current", &s::tab_title_current},
      {"tab_count_normal", &s::tab_count_normal},
      {"tab_count_hover", &s::tab_count_hover},
      {"tab_count_current", &s::tab_count_current},
      {"message", &s::message},
      {"item_title", &s::item_title},
      {"item_detail", &s::item_detail},
      {"item_detail_hover", &s::item_detail_hover},
      {"item_note", &s::item_note},
      {"file_name", &s::file_name},
      {"file_size", &s::file_size},
      {"drop_hint", &s::drop_hint},
      {"search_input", &s::search_input},
      {"result_name", &s::result_name},
      {"result_name_bold", &s::result_name_bold},
      {"input_text", &s::input_text},
      {"input_note", &s::input_note},
      {"row_text", &s::row_text},
      {"row_note", &s::row_note},
      {"drop_title", &s::drop_title},
      {"drop_detail", &s::drop_detail},
      {"placeholder_text", &s::placeholder_text},
      {"placeholder_title", &s::placeholder_title},
      {"placeholder_link", &s::placeholder_link},
      {"panel_title", &s::panel_title},
      {"panel_text", &s::panel_text}};
  // The 33 styles on three backgrounds make 99 pairs, hover styles on plain backgrounds included.
  for (const auto& [name, style] : on_panels)
    for (const QColor& back : {white, panel, hovered}) pairs.push_back(text(name, *style, back));
  // The login window, the introduction and the settings pages are white.
  const std::vector<std::pair<const char*, const vorn::TextStyle*>> on_white = {
      {"login_caption", &s::login_caption},
      {"login_caption_dark", &s::login_caption_dark},
      {"login_title", &s::login_title},
      {"login_note", &s::login_note},
      {"login_hint", &s::login_hint},
      {"login_field", &s::login_field},
      {"login_error", &s::login_error},
      {"login_status", &s::login_status},
      {"login_link", &s::login_link},
      {"login_small", &s::login_small},
      {"intro_feature_title", &s::intro_feature_title},
      {"intro_feature_text", &s::intro_feature_text},
      {"intro_page_title", &s::intro_page_title},
      {"intro_page_text", &s::intro_page_text},
      {"form_label", &s::form_label},
      {"form_input", &s::form_input},
      {"settings_title_style", &vorn::settings_title_style},
      {"settings_text_style", &vorn::settings_text_style}};
  for (const auto& [name, style] : on_white) pairs.push_back(text(name, *style, white));
  // White on colour: the count badge, the settings header's tabs and buttons.
  pairs.push_back(text("inverse on the badge", s::inverse, s::badge_background));
  pairs.push_back(
      {"the current settings tab", white, vorn::settings_header_colour, vorn::text_contrast});
  // The text colour of a tab that is not current is blended over the header first, so any
  // transparency in it lowers the measured contrast as it does on screen.
  pairs.push_back({"another settings tab",
                   vorn::blended(vorn::settings_tab_text, vorn::settings_header_colour),
                   vorn::settings_header_colour, vorn::text_contrast});
  // The colours of the current tab the other way round; as the ratio is symmetric, the two pairs
  // pass or fail together.
  pairs.push_back({"a settings link", vorn::settings_header_colour, white, vorn::text_contrast});
  // Every button's caption on its ground in each look; a disabled look
  // still reads at the large-text ratio. A transparent ground shows the
  // white page under it.
  const std::vector<std::pair<const char*, const s::ButtonColours*>> buttons = {
      {"the main button", &s::main_button},
      {"the web sign-in button", &s::web_button},
      {"the introduction's backward button", &s::back_button},
      {"the popup's first button", &s::popup_accept_button},
      {"the popup's second button", &s::popup_later_button},
      {"a settings button", &vorn::settings_button_colours}};
  for (const auto& [name, colours] : buttons) {
    const QColor ground = vorn::blended(colours->ground, white);
    // An invalid colour means the button has no such look, and blending it would measure a colour
    // that is never drawn, so it is left out.
    for (const QColor& look : {colours->ground, colours->hover, colours->pressed})
      if (look.isValid())
        pairs.push_back({name, colours->caption, vorn::blended(look, white), vorn::text_contrast});
    // Without a disabled ground of its own a button keeps its normal one, which is already blended
    // with white.
    const QColor off_ground = colours->disabled_ground.isValid()
                                  ? vorn::blended(colours->disabled_ground, white)
                                  : ground;
    // The caption falls back in the same way, so a button may set only one of its two disabled
    // colours.
    const QColor off_caption =
        colours->disabled_caption.isValid() ? colours->disabled_caption : colours->caption;
    pairs.push_back({name, off_caption, off_ground, vorn::large_contrast});
  }
  pairs.push_back(
      {"a web sign-in refusal", s::refusal_text, s::refusal_ground, vorn::text_contrast});
  // The progress arc against the picture's white edge and the row around it.
  for (const QColor& back : {white, panel})
    pairs.push_back(
        {"the progress arc", vorn::ProgressPicture::progress_color, back, vorn::large_contrast});

  for (const Pair& pair : pairs) {
    const double ratio = vorn::contrast_ratio(pair.fore, pair.back);
    // EXPECT rather than ASSERT, so one run lists all the failing pairs. The names print as
    // #rrggbb, without alpha.
    EXPECT_GE(ratio, pair.needed) << pair.what << ": " << pair.fore.name().toStdString() << " on "
                                  << pair.back.name().toStdString();
  }
}

}  // namespace
