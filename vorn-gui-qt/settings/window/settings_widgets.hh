#pragma once
// The pieces every settings page is built from: styled labels, buttons,
// line edits and link labels, and the page skeleton.
#include <QColor>
#include <QPushButton>
#include <QString>
#include <QUrl>

#include "vorn-gui-qt/toolkit/text/styles.hh"

class QEnterEvent;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace vorn {

/// SettingsButton is the push button of the settings pages: the pointer
/// becomes a hand over it, enabled or not.
class SettingsButton : public QPushButton {
 public:
  SettingsButton(const QString& text, QWidget* parent);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

/// The fill colour of the settings window's header band.
extern const QColor settings_header_colour;
/// The settings buttons' colour under the pointer (white text on it).
extern const QColor settings_button_hover;
/// The text of a tab that is not the current one, over the header.
extern const QColor settings_tab_text;
/// The pages' buttons: white on the header's colour.
extern const styles::ButtonColours settings_button_colours;
/// The header band's height.
constexpr int settings_header_height = 100;
/// The narrowest a line edit of the pages gets.
constexpr int settings_field_width = 260;

/// A caption in the settings text style.
QLabel* settings_label(const QString& text, QWidget* parent);
/// A page title in the settings title style.
QLabel* settings_title(const QString& text, QWidget* parent);
/// A button in the pages' look; it never takes the keyboard focus.
SettingsButton* settings_button(const QString& text, QWidget* parent);
/// A line edit in the settings text style, enabled.
QLineEdit* settings_line_edit(const QString& text, QWidget* parent);
/// A label showing `markup` whose links open in the browser, by mouse or
/// keyboard.
QLabel* settings_link_label(const QString& markup, QWidget* parent);
/// The markup of a link to `target` showing `text`.
QString settings_link(const QUrl& target, const QString& text);
/// A message line of a page: word-wrapped, empty at first.
QLabel* settings_message(QWidget* parent);

/// The skeleton every page shares: white, never focused itself, with a
/// grid of 45-pixel margins, 25-pixel spacing, a 45-pixel gutter in column
/// 1 and a stretching empty column `last_column`. Returns the grid.
QGridLayout* settings_page_skeleton(QWidget* page, int last_column);

/// The style sheet of the window's tab widget.
QString settings_tab_style();

}  // namespace vorn
