#pragma once
// The named text styles, families and shared colours of the interface. Every
// screen names the styles it applies; a style stands for one value everywhere.
// They are built during static initialisation and read-only afterwards; a
// QFont only records its family, so each is matched against the fonts known
// when it is first used (after the application registered the bundle's).
#include <QColor>
#include <QPalette>
#include <QString>
#include <QVector>

#include "vorn-gui-qt/toolkit/text/text_style.hh"

namespace vorn {
namespace styles {

/// The family of the shared, list, login and notification styles: a font of
/// the system (fonts-liberation2), not of the resource bundle.
extern const QString interface_family;
/// The application's own family: the font ":/font/SourceSans" of the bundle
/// (fonts-open-sans) and the application's default font.
extern const QString application_family;

/// The light grey of panel and window backgrounds.
extern const QColor background;
/// A tab's bar in its normal and hover looks (current: tab_title_current's colour).
extern const QColor tab_bar_normal;
extern const QColor tab_bar_hover;
/// The alternating row colours of the transaction and link lists.
extern const QVector<QColor> list_colors;
/// The background of file rows and of the send view's files panel.
extern const QColor row_background;
/// The round badge behind a count in white (`inverse`), as on a link row.
extern const QColor badge_background;

/// The colours of a push button drawn by a style sheet: its ground in the
/// normal, pointer and pressed looks, its caption, its edge, and its
/// disabled look. A colour that is not valid is left out of the sheet (no
/// edge, no change under the pointer, the normal look when disabled).
struct ButtonColours {
  QColor ground;
  QColor hover;
  QColor pressed;
  QColor caption;
  QColor edge;
  QColor disabled_ground;
  QColor disabled_caption;
  QColor disabled_edge;
  /// The edge is one line along the top only (a button below another).
  bool edge_on_top = false;
};
/// The coral main button of the login window, the proxy form and the
/// introduction, white caption.
extern const ButtonColours main_button;
/// The white button of the login window ("Sign in on the web").
extern const ButtonColours web_button;
/// The introduction's backward button, drawn on the white page.
extern const ButtonColours back_button;
/// The incoming-transfer popup's first (asking) and second buttons.
extern const ButtonColours popup_accept_button;
extern const ButtonColours popup_later_button;
/// The line above a refusal of the web sign-in window and its text.
extern const QColor refusal_ground;
extern const QColor refusal_text;

/// `colour` as a style sheet writes it (alpha kept).
QString css_colour(const QColor& colour);
/// The style sheet of a push button in `colours`; `box` is added to its
/// normal look (padding, sizes, corners, font).
QString button_sheet(const ButtonColours& colours, const QString& box);

// Shared set.
/// Font of an entry of the tray menu (interface family, 10).
extern const TextStyle regular;
/// Font and text colour of the tray menus (interface family, 10).
extern const TextStyle menu;
/// Text of link items (interface family, 9).
extern const TextStyle body;
/// Error text of link items (interface family, 9).
extern const TextStyle error;
/// Small grey text of link items (interface family, 8).
extern const TextStyle small_grey;
/// White text on a coloured ground (link items) (interface family, 9).
extern const TextStyle inverse;
/// Title label of a tab, normal look (interface family, 9, bold).
extern const TextStyle tab_title_normal;
/// Title label of a tab, hover look (interface family, 9, bold).
extern const TextStyle tab_title_hover;
/// Title label of the current tab (interface family, 9, bold).
extern const TextStyle tab_title_current;
/// Count label of a tab, normal look (interface family, 7, bold).
extern const TextStyle tab_count_normal;
/// Count label of a tab, hover look (interface family, 7, bold).
extern const TextStyle tab_count_hover;
/// Count label of the current tab (interface family, 7, bold).
extern const TextStyle tab_count_current;
/// Near-white text of the animated message window (interface family, 11).
extern const TextStyle light;
/// One-line message label (interface family, 10).
extern const TextStyle message;
/// Peer name of a transaction item (interface family, 10).
extern const TextStyle item_title;
/// Detail line of a transaction item (interface family, 9).
extern const TextStyle item_detail;
/// That detail line while the pointer is over it (interface family, 9).
extern const TextStyle item_detail_hover;
/// Small note of a transaction item (interface family, 8).
extern const TextStyle item_note;

// List set: file rows, list rows, the send view's inputs, the search, drop areas.
/// Name in a file row (interface family, 9).
extern const TextStyle file_name;
/// Byte size in a file row (interface family, 9).
extern const TextStyle file_size;
/// Hint of a drop area (interface family, 9).
extern const TextStyle drop_hint;
/// Recipient search field (interface family, 9).
extern const TextStyle search_input;
/// Label of a search result (interface family, 9).
extern const TextStyle result_name;
/// Bold label of a search result (interface family, 9, bold).
extern const TextStyle result_name_bold;
/// Line edit of the send view's input widget (interface family, 9).
extern const TextStyle input_text;
/// Small label beside that line edit (interface family, 7).
extern const TextStyle input_note;
/// Text of a list row (interface family, 9).
extern const TextStyle row_text;
/// Note of a list row (interface family, 8).
extern const TextStyle row_note;
/// Title of a drop area (interface family, 9, bold).
extern const TextStyle drop_title;
/// Detail line of a drop area (interface family, 9).
extern const TextStyle drop_detail;

// Login window set.
/// The inactive tab (interface family, 8, bold).
extern const TextStyle login_caption;
/// The active tab (interface family, 8, bold).
extern const TextStyle login_caption_dark;
/// Completion heading (interface family, 12, bold).
extern const TextStyle login_title;
/// Completion explanation (interface family, 8).
extern const TextStyle login_note;
/// Separator word and its lines (interface family, 8).
extern const TextStyle login_hint;
/// The input fields (interface family, 11).
extern const TextStyle login_field;
/// Error messages (interface family, 10).
extern const TextStyle login_error;
/// Information messages (interface family, 10).
extern const TextStyle login_status;
/// Links (interface family, 9).
extern const TextStyle login_link;
/// Small captions (interface family, 8).
extern const TextStyle login_small;
/// The main button (interface family, 11, bold).
extern const TextStyle login_button;

// Notification popup set.
/// Title of a notification popup (interface family, 11, bold).
extern const TextStyle panel_title;
/// Text of a notification popup (interface family, 11).
extern const TextStyle panel_text;

// Application-family sets: introduction, login form, placeholder items.
/// Titles of the introduction's features (application family, 15, bold).
extern const TextStyle intro_feature_title;
/// Descriptions of the features (application family, 13).
extern const TextStyle intro_feature_text;
/// Title of an animation page (application family, 24).
extern const TextStyle intro_page_title;
/// Description of an animation page (application family, 14).
extern const TextStyle intro_page_text;
/// Labels of the login form (application family, 11).
extern const TextStyle form_label;
/// Input field of the login form (application family, 11).
extern const TextStyle form_input;
/// Text of a placeholder item (application family, 12).
extern const TextStyle placeholder_text;
/// Title of a placeholder item (application family, 10, bold).
extern const TextStyle placeholder_title;
/// Clickable label of a placeholder item (application family, 10, bold).
extern const TextStyle placeholder_link;

}  // namespace styles

// The settings window's styles (application family).
/// Page titles of the settings window (application family, 11, bold).
extern const TextStyle settings_title_style;
/// Captions, texts and line edits of the settings window (application family, 11).
extern const TextStyle settings_text_style;

/// The light palette every screen is drawn for (the Fusion style's own):
/// the application takes it instead of the desktop's, so that a dark
/// desktop theme gives no light text on the screens' white pages.
QPalette light_palette();

}  // namespace vorn
