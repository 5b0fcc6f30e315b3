#include "vorn-gui-qt/settings/window/settings_widgets.hh"

#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSpacerItem>

#include "vorn-gui-qt/settings/texts.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"

namespace vorn {

namespace {

// Page skeleton sizes.
constexpr int page_margin = 45;
constexpr int page_spacing = 25;
constexpr int gutter_width = 45;

// The buttons' box; their colours are settings_button_colours.
const char* const button_box = "border-radius: 3px; padding: 6px 18px;";

// %1: the text of a tab that is not the current one.
const char* const tab_style =
    "QTabWidget::pane { border: none; background: white; }"
    "QTabWidget::tab-bar { alignment: center; }"
    "QTabBar::tab { background: transparent; color: %1;"
    " font-size: 16px; padding: 0 26px; margin-top: 46px; height: 48px;"
    " border-bottom: 3px solid transparent; }"
    "QTabBar::tab:selected { color: white; border-bottom-color: white; }"
    "QTabBar::tab:hover { color: white; }";

void set_white(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white));
  palette.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::white));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

// The coral of the header, darkened until white reads on it at 4.5:1 even
// where it is dimmed for the tabs that are not the current one.
const QColor settings_header_colour(173, 67, 64);
const QColor settings_button_hover(159, 62, 59);
const QColor settings_tab_text(255, 255, 255, 225);
// The disabled grey caption is darkened (hue kept) until it reads at 3:1.
const styles::ButtonColours settings_button_colours{
    settings_header_colour,   settings_button_hover,    QColor(), QColor(Qt::white), QColor(),
    QColor(0xdd, 0xdd, 0xdd), QColor(0x7d, 0x7d, 0x7d), QColor()};

SettingsButton::SettingsButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void SettingsButton::enterEvent(QEnterEvent* event) {
  setCursor(Qt::PointingHandCursor);
  QWidget::enterEvent(event);
}

void SettingsButton::leaveEvent(QEvent* event) {
  setCursor(Qt::ArrowCursor);
  QWidget::leaveEvent(event);
}

QLabel* settings_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  settings_text_style.apply(label);
  return label;
}

QLabel* settings_title(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  settings_title_style.apply(label);
  return label;
}

SettingsButton* settings_button(const QString& text, QWidget* parent) {
  auto* button = new SettingsButton(text, parent);
  button->setStyleSheet(
      styles::button_sheet(settings_button_colours, QString::fromLatin1(button_box)));
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QLineEdit* settings_line_edit(const QString& text, QWidget* parent) {
  auto* edit = new QLineEdit(text, parent);
  settings_text_style.apply(static_cast<QWidget*>(edit));
  edit->setMinimumWidth(settings_field_width);
  edit->setEnabled(true);
  return edit;
}

QLabel* settings_link_label(const QString& markup, QWidget* parent) {
  auto* label = new QLabel(markup, parent);
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  label->setOpenExternalLinks(true);
  return label;
}

QString settings_link(const QUrl& target, const QString& text) {
  return QString::fromLatin1(settings_texts::link_markup)
      .arg(settings_header_colour.name(), target.toString(QUrl::FullyEncoded).toHtmlEscaped(),
           text.toHtmlEscaped());
}

QLabel* settings_message(QWidget* parent) {
  QLabel* message = settings_label(QString(), parent);
  message->setWordWrap(true);
  message->setTextFormat(Qt::PlainText);
  return message;
}

QGridLayout* settings_page_skeleton(QWidget* page, int last_column) {
  set_white(page);
  page->setFocusPolicy(Qt::NoFocus);
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(page_margin, page_margin, page_margin, page_margin);
  grid->setSpacing(page_spacing);
  grid->setColumnStretch(last_column, 1);
  grid->addItem(new QSpacerItem(gutter_width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 1,
                -1, 1);
  return grid;
}

QString settings_tab_style() {
  return QString::fromLatin1(tab_style).arg(styles::css_colour(settings_tab_text));
}

}  // namespace vorn
