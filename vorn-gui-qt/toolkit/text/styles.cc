/*
 * Builds the interface's shared fonts and colours as constants and turns button colours into Qt
 * style sheets. Each constant is constructed once during static initialisation, in the order
 * written here, so a value that another one reads has to stand above it. Static objects in other
 * source files have no guaranteed order against these, so their constructors must not read them.
 * `button_sheet` takes one `ButtonColours`, drops the colours that are not valid and writes the
 * rest through `css_colour`. `light_palette` reads none of these constants and can be called
 * without them.
 */
#include "vorn-gui-qt/toolkit/text/styles.hh"

#include <memory>

#include <QStyle>
#include <QStyleFactory>

namespace vorn {
namespace styles {

// The families come first: the styles below are built from them in this
// order during static initialisation.
const QString interface_family = QStringLiteral("Liberation Sans");
// Used by the later sets of this namespace and by the settings styles at the end of the file. Qt
// looks a font up by its family name, so this text must match the name inside the font, not a file
// or resource name; on a mismatch Qt silently substitutes another font.
const QString application_family = QStringLiteral("Open Sans");

const QColor background(248, 248, 248);
const QColor tab_bar_normal(230, 230, 230);
const QColor tab_bar_hover(213, 213, 213);
const QVector<QColor> list_colors = {QColor(227, 227, 227), QColor(Qt::white)};
const QColor row_background(248, 248, 248);
// White text on this grey reads at about 4.6:1. A ground of (119, 119, 119) would already bring it
// just below 4.5:1.
const QColor badge_background(117, 117, 117);

// The buttons' grounds and captions read at 4.5:1 in every look they are
// pressed in; a disabled look reads at 3:1 (the coral's pale ground, the
// greys of disabled captions are darkened, hue kept, until they do).
const ButtonColours main_button{QColor(0xc5, 0x4d, 0x4a),
                                QColor(0xb1, 0x45, 0x43),
                                QColor(0x9f, 0x3e, 0x3c),
                                QColor(Qt::white),
                                QColor(),
                                QColor(0xe6, 0x71, 0x6e),
                                QColor(),
                                QColor()};
// The values follow the field order of `ButtonColours`: ground, hover, pressed, caption, edge,
// then the three disabled ones. Only the caption changes when disabled, and its grey 0x94 reads at
// about 3.03:1 on white, so it can hardly be lightened.
const ButtonColours web_button{QColor(Qt::white),        QColor(0xf5, 0xf5, 0xf5),
                               QColor(0xeb, 0xeb, 0xeb), QColor(0x33, 0x33, 0x33),
                               QColor(0xd6, 0xd6, 0xd6), QColor(),
                               QColor(0x94, 0x94, 0x94), QColor()};
// Qt::transparent is a valid colour, unlike QColor(), so the ground is written out as "rgba(0, 0,
// 0, 0)" and the page shows through. The empty hover and pressed colours give no rules, so the
// button looks the same under the pointer.
const ButtonColours back_button{QColor(Qt::transparent),
                                QColor(),
                                QColor(),
                                QColor(0x51, 0x51, 0x49),
                                QColor(0xae, 0xae, 0xae),
                                QColor(),
                                QColor(0x94, 0x94, 0x94),
                                QColor(0x94, 0x94, 0x94)};
// No edge gives "border: none", and with no disabled colours a disabled button keeps this blue and
// its white caption.
const ButtonColours popup_accept_button{QColor(0x33, 0x79, 0xb1),
                                        QColor(0x2e, 0x6d, 0x9f),
                                        QColor(0x29, 0x61, 0x8e),
                                        QColor(Qt::white),
                                        QColor(),
                                        QColor(),
                                        QColor(),
                                        QColor()};
// The closing `true` is `edge_on_top`. The edge equals the pressed ground (0xdc in each channel),
// so the line merges into the button while it is pressed.
const ButtonColours popup_later_button{QColor(0xf1, 0xf1, 0xf1),
                                       QColor(0xe6, 0xe6, 0xe6),
                                       QColor(0xdc, 0xdc, 0xdc),
                                       QColor(0x25, 0x25, 0x25),
                                       QColor(0xdc, 0xdc, 0xdc),
                                       QColor(),
                                       QColor(),
                                       QColor(),
                                       true};
const QColor refusal_ground(0xff, 0xf4, 0xce);
// 0x25 is 37, the same dark grey as `body` and `input_text`.
const QColor refusal_text(0x25, 0x25, 0x25);

// Alpha is written on the scale 0 to 255 like the other channels, not 0 to 1 as in web CSS: the
// ground of `main_button` gives "rgba(197, 77, 74, 255)". A QColor that is not valid would come
// out as opaque black, so callers test isValid() first.
QString css_colour(const QColor& colour) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(colour.alpha());
}

// The rules are joined in the order normal, hover, pressed, disabled. Where several match with
// equal weight the later one wins, so this order decides what a button in two states shows.
QString button_sheet(const ButtonColours& colours, const QString& box) {
  // Gives one declaration with a leading space, or an empty string for a colour that is not valid.
  // The tests further down rely on that emptiness to leave out a whole rule.
  auto colour = [](const char* property, const QColor& value) {
    return value.isValid()
               ? QStringLiteral(" %1: %2;").arg(QLatin1String(property), css_colour(value))
               : QString();
  };
  // Always written, even without an edge: it removes the native frame, which could otherwise keep
  // the ground colour from being drawn.
  QString edge = QStringLiteral(" border: none;");
  // Added after "border: none", so it overrides it. With `edge_on_top` only the top side is turned
  // on again: `popup_later_button` gets " border: none; border-top: 1px solid rgba(220, 220, 220,
  // 255);".
  if (colours.edge.isValid())
    edge += QStringLiteral(" %1: 1px solid %2;")
                .arg(colours.edge_on_top ? QStringLiteral("border-top") : QStringLiteral("border"),
                     css_colour(colours.edge));
  // All parts go into one arg() call, which fills the places in a single pass, so a percent sign
  // in `box` is not taken for another place. `box` comes last and can therefore override the
  // colours and the border. It must hold declarations only, without braces.
  QString sheet = QStringLiteral("QPushButton {%1%2%3 %4 }")
                      .arg(colour("background-color", colours.ground),
                           colour("color", colours.caption), edge, box);
  const QString hover = colour("background-color", colours.hover);
  if (!hover.isEmpty()) sheet += QStringLiteral(" QPushButton:hover {%1 }").arg(hover);
  // Has to follow the hover rule: a button pressed with the mouse is also under the pointer, and
  // in the reverse order the hover ground would hide the pressed one.
  const QString pressed = colour("background-color", colours.pressed);
  if (!pressed.isEmpty()) sheet += QStringLiteral(" QPushButton:pressed {%1 }").arg(pressed);
  // Any of the three may be empty. "border-color" only recolours an edge the normal rule has
  // drawn; where that rule says "border: none", a disabled edge would not show.
  const QString disabled = colour("background-color", colours.disabled_ground) +
                           colour("color", colours.disabled_caption) +
                           colour("border-color", colours.disabled_edge);
  if (!disabled.isEmpty()) sheet += QStringLiteral(" QPushButton:disabled {%1 }").arg(disabled);
  return sheet;
}

// The greys, blues, teal and red of the texts below are their designed
// hues, darkened until each reads at 4.5:1 at least on the backgrounds it is
// drawn on (white, the panels' light grey, a row's highlight).

// Shared set.
const TextStyle regular{Font(interface_family, 10, -1), QColor(37, 37, 37), Qt::AlignCenter};
// Equal to `regular` today but a separate object, so a change to one does not reach the other.
const TextStyle menu{Font(interface_family, 10, -1), QColor(37, 37, 37), Qt::AlignCenter};
const TextStyle body{Font(interface_family, 9, -1), QColor(37, 37, 37),
                     Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle error{Font(interface_family, 9, -1), QColor(211, 21, 21),
                      Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle small_grey{Font(interface_family, 8, -1), QColor(112, 112, 112),
                           Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle inverse{Font(interface_family, 9, -1), QColor(Qt::white), Qt::AlignCenter};
// The three title looks share one font and differ only in colour, so a tab's text keeps its width
// when the look changes. The count styles below pair with them colour for colour.
const TextStyle tab_title_normal{Font(interface_family, 9, QFont::Bold), QColor(113, 113, 107),
                                 Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle tab_title_hover{Font(interface_family, 9, QFont::Bold), QColor(81, 81, 73),
                                Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle tab_title_current{Font(interface_family, 9, QFont::Bold), QColor(28, 125, 125),
                                  Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle tab_count_normal{Font(interface_family, 7, QFont::Bold), QColor(113, 113, 107),
                                 Qt::AlignTop};
const TextStyle tab_count_hover{Font(interface_family, 7, QFont::Bold), QColor(81, 81, 73),
                                Qt::AlignTop};
const TextStyle tab_count_current{Font(interface_family, 7, QFont::Bold), QColor(28, 125, 125),
                                  Qt::AlignTop};
// The same (248, 248, 248) as `background`, so this text vanishes on a panel and needs a dark
// ground.
const TextStyle light{Font(interface_family, 11, -1), QColor(248, 248, 248), Qt::AlignVCenter};
const TextStyle message{Font(interface_family, 10, -1), QColor(37, 37, 37), Qt::AlignCenter};
const TextStyle item_title{Font(interface_family, 10, -1), QColor(37, 37, 37),
                           Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle item_detail{Font(interface_family, 9, -1), QColor(112, 112, 112),
                            Qt::AlignLeft | Qt::AlignVCenter};
// Same font and alignment as `item_detail`; only the colour changes under the pointer, so the line
// does not shift.
const TextStyle item_detail_hover{Font(interface_family, 9, -1), QColor(47, 112, 163),
                                  Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle item_note{Font(interface_family, 8, -1), QColor(112, 112, 112),
                          Qt::AlignLeft | Qt::AlignVCenter};

// List set: file rows, list rows, the send view's inputs, the search, drop areas.
const TextStyle file_name{Font(interface_family, 9, -1), QColor(112, 112, 112), Qt::AlignVCenter};
// Grey 112 on `row_background` reads at about 4.7:1; grey 115 would already fall below 4.5:1.
const TextStyle file_size{Font(interface_family, 9, -1), QColor(112, 112, 112), Qt::AlignVCenter};
const TextStyle drop_hint{Font(interface_family, 9, -1), QColor(112, 112, 112), Qt::AlignVCenter};
const TextStyle search_input{Font(interface_family, 9, -1), QColor(37, 37, 37), Qt::AlignVCenter};
const TextStyle result_name{Font(interface_family, 9, -1), QColor(81, 81, 73),
                            Qt::AlignLeft | Qt::AlignVCenter};
// Same size and colour as `result_name`, but bold letters are usually wider, so a width measured
// or elided with one style does not hold for the other.
const TextStyle result_name_bold{Font(interface_family, 9, QFont::Bold), QColor(81, 81, 73),
                                 Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle input_text{Font(interface_family, 9, -1), QColor(37, 37, 37), Qt::AlignVCenter};
const TextStyle input_note{Font(interface_family, 7, -1), QColor(107, 107, 107), Qt::AlignVCenter};
const TextStyle row_text{Font(interface_family, 9, -1), QColor(37, 37, 37),
                         Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle row_note{Font(interface_family, 8, -1), QColor(112, 112, 112),
                         Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle drop_title{Font(interface_family, 9, QFont::Bold), QColor(81, 81, 73),
                           Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle drop_detail{Font(interface_family, 9, -1), QColor(112, 112, 112),
                            Qt::AlignLeft | Qt::AlignVCenter};

// Login window set.
const TextStyle login_caption{Font(interface_family, 8, QFont::Bold), QColor(107, 107, 107),
                              Qt::AlignLeft | Qt::AlignVCenter};
// Differs from `login_caption` in colour alone, so switching between the tabs moves no text.
const TextStyle login_caption_dark{Font(interface_family, 8, QFont::Bold), QColor(51, 51, 51),
                                   Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle login_title{Font(interface_family, 12, QFont::Bold), QColor(81, 81, 73),
                            Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle login_note{Font(interface_family, 8, -1), QColor(107, 107, 107),
                           Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle login_hint{Font(interface_family, 8, -1), QColor(107, 107, 107),
                           Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle login_field{Font(interface_family, 11, -1), QColor(51, 51, 51),
                            Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle login_error{Font(interface_family, 10, -1), QColor(215, 15, 15), Qt::AlignCenter};
// Shares font and centring with `login_error`, so a message can change from one to the other by
// colour alone.
const TextStyle login_status{Font(interface_family, 10, -1), QColor(107, 107, 107),
                             Qt::AlignCenter};
const TextStyle login_link{Font(interface_family, 9, -1), QColor(47, 112, 163),
                           Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle login_small{Font(interface_family, 8, -1), QColor(107, 107, 107),
                            Qt::AlignLeft | Qt::AlignVCenter};
// White like the caption of `main_button`, so it is readable only on a coloured ground such as
// that button's.
const TextStyle login_button{Font(interface_family, 11, QFont::Bold), QColor(Qt::white),
                             Qt::AlignLeft | Qt::AlignVCenter};

// Notification popup set.
const TextStyle panel_title{Font(interface_family, 11, QFont::Bold), QColor(19, 19, 19),
                            Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle panel_text{Font(interface_family, 11, -1), QColor(19, 19, 19),
                           Qt::AlignLeft | Qt::AlignVCenter};

// Application-family sets: introduction, login form, placeholder items.
const TextStyle intro_feature_title{Font(application_family, 15, QFont::Bold), QColor(42, 42, 42),
                                    Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle intro_feature_text{Font(application_family, 13, -1), QColor(107, 107, 107),
                                   Qt::AlignLeft | Qt::AlignVCenter};
// Stands out by size rather than weight: 24 against the 14 of the page text, and not bold.
const TextStyle intro_page_title{Font(application_family, 24, -1), QColor(42, 42, 42),
                                 Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle intro_page_text{Font(application_family, 14, -1), QColor(107, 107, 107),
                                Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle form_label{Font(application_family, 11, -1), QColor(19, 19, 19),
                           Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle form_input{Font(application_family, 11, -1), QColor(19, 19, 19),
                           Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle placeholder_text{Font(application_family, 12, -1), QColor(107, 107, 107),
                                 Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle placeholder_title{Font(application_family, 10, QFont::Bold), QColor(16, 16, 16),
                                  Qt::AlignLeft | Qt::AlignVCenter};
// Has the font of `placeholder_title`; the blue-green alone marks it as clickable.
const TextStyle placeholder_link{Font(application_family, 10, QFont::Bold), QColor(74, 119, 134),
                                 Qt::AlignLeft | Qt::AlignVCenter};

}  // namespace styles

using styles::application_family;
// These two lie in `vorn` itself, not in `styles`, hence the using-declaration above. They stay
// below `application_family`, which must be built before they copy it into their fonts.
const TextStyle settings_title_style{Font(application_family, 11, QFont::Bold), QColor(19, 19, 19),
                                     Qt::AlignLeft | Qt::AlignVCenter};
const TextStyle settings_text_style{Font(application_family, 11, -1), QColor(19, 19, 19),
                                    Qt::AlignLeft | Qt::AlignVCenter};

// Creates a Fusion style only to read its palette; the application's current style is not changed.
// The palette is returned by value, so it outlives the temporary style.
QPalette light_palette() {
  // create() hands over a new object that the caller owns, so the unique_ptr frees it on return.
  // It gives null when no style of that name is available, hence the test that follows.
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  if (fusion) return fusion->standardPalette();
  // Without Fusion, Qt derives the whole palette from this one button colour. As the grey is light
  // (239, above the middle of the range), the derived text is dark and the base white.
  return QPalette(QColor(239, 239, 239));
}

}  // namespace vorn
