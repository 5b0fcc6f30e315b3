// Shows one thing to look at on a real X server, until it is ended:
//
//   vorn_screens tray LOOK     the tray icon in a look (grey, white, red,
//                              red_animated, white_animated)
//   vorn_screens fonts         every text style, in a window
//
// screens.sh runs it under a virtual display and takes the screenshots.
#include <cstring>
#include <iostream>
#include <iterator>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>

#include "vorn-gui-qt/app/tray_icon.hh"
#include "vorn-gui-qt/resources/fonts.hh"
#include "vorn-gui-qt/toolkit/painting/gradient_bar.hh"
#include "vorn-gui-qt/toolkit/painting/separator_line.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"

namespace {

namespace styles = vorn::styles;

// Runs the event loop with the icon in the named look, so it returns only once the application
// quits. Names are compared exactly, case included: "red_animated" finds the fourth row, "Red"
// finds none.
int show_tray(const char* look) {
  const struct {
    const char* name;
    const vorn::TrayIcon::Animation* animation;
  } looks[] = {{"grey", &vorn::tray_grey},
               {"white", &vorn::tray_white},
               {"red", &vorn::tray_red},
               {"red_animated", &vorn::tray_red_animated},
               {"white_animated", &vorn::tray_white_animated}};
  for (const auto& entry : looks) {
    if (std::strcmp(entry.name, look) != 0) continue;
    // The icon starts grey and then changes state, even when grey is the look asked for. It is
    // local to this block, so it lives just as long as exec() runs.
    vorn::TrayIcon icon(vorn::tray_grey);
    icon.set_state(*entry.animation);
    return QApplication::exec();
  }
  // Reached only when no row matched, before any event loop has started. main() returns this 2 as
  // the exit status, the same as for wrong usage.
  std::cerr << "no look " << look << "\n";
  return 2;
}

int show_fonts() {
  // Rows refer to the styles instead of copying them. A style added to the toolkit shows up here
  // only once it has a row; the split into columns follows from the table's size.
  const struct {
    const char* name;
    const vorn::TextStyle& style;
  } rows[] = {
      {"regular", styles::regular},
      {"menu", styles::menu},
      {"body", styles::body},
      {"error", styles::error},
      {"small_grey", styles::small_grey},
      {"tab_title_normal", styles::tab_title_normal},
      {"tab_title_hover", styles::tab_title_hover},
      {"tab_title_current", styles::tab_title_current},
      {"tab_count_current", styles::tab_count_current},
      {"message", styles::message},
      {"item_title", styles::item_title},
      {"item_detail", styles::item_detail},
      {"item_detail_hover", styles::item_detail_hover},
      {"item_note", styles::item_note},
      {"file_name", styles::file_name},
      {"search_input", styles::search_input},
      {"result_name_bold", styles::result_name_bold},
      {"row_text", styles::row_text},
      {"row_note", styles::row_note},
      {"drop_title", styles::drop_title},
      {"login_title", styles::login_title},
      {"login_field", styles::login_field},
      {"login_error", styles::login_error},
      {"login_link", styles::login_link},
      {"panel_title", styles::panel_title},
      {"panel_text", styles::panel_text},
      {"intro_feature_title", styles::intro_feature_title},
      {"intro_feature_text", styles::intro_feature_text},
      {"intro_page_title", styles::intro_page_title},
      {"intro_page_text", styles::intro_page_text},
      {"form_label", styles::form_label},
      {"placeholder_title", styles::placeholder_title},
      {"placeholder_link", styles::placeholder_link},
      {"settings_title_style", vorn::settings_title_style},
      {"settings_text_style", vorn::settings_text_style},
  };
  QWidget window;
  window.setWindowTitle(QStringLiteral("Text styles"));
  window.setAutoFillBackground(true);
  // A palette built from one button colour uses it for the window background too and derives the
  // other colours from it, so the samples stand on white.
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
  // Made without a parent: addLayout() below hands it to the outer layout. The labels get the
  // window as parent at once, so all of them go when the local window does.
  auto* grid = new QGridLayout;
  grid->setContentsMargins(16, 8, 16, 12);
  grid->setHorizontalSpacing(18);
  grid->setVerticalSpacing(2);
  int row = 0;
  for (const auto& entry : rows) {
    auto* name = new QLabel(QString::fromUtf8(entry.name), &window);
    styles::small_grey.apply(name);
    auto* sample = new QLabel(
        QStringLiteral("Zoë sent 3 files — %1 px").arg(entry.style.font.pixelSize()), &window);
    entry.style.apply(sample);
    sample->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Text in white or in the background colour could not be read on the white window, so these
    // samples get a coloured ground. A label paints its Window colour only with autofill on.
    if (entry.style.color == QColor(Qt::white) || entry.style.color == styles::background) {
      sample->setAutoFillBackground(true);
      // The palette is copied after apply() and only its Window colour is replaced, so any other
      // colour the style put there stays.
      sample->setPalette([&] {
        QPalette palette = sample->palette();
        palette.setColor(QPalette::Window, QColor(243, 99, 95));
        return palette;
      }());
    }
    // Two columns of name and sample, so the window fits the screen.
    const int half = (static_cast<int>(std::size(rows)) + 1) / 2;
    // The 35 rows give a half of 18: rows 0 to 17 fill columns 0 and 1, and row 18 starts again at
    // the top in columns 2 and 3. Rounding up keeps the right half from being the longer one.
    grid->addWidget(name, row % half, row < half ? 0 : 2);
    grid->addWidget(sample, row % half, row < half ? 1 : 3);
    ++row;
  }
  outer->addLayout(grid);
  outer->addWidget(new vorn::SeparatorLine(&window, 15));
  window.show();
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first because Qt's fonts need the application object. It also takes Qt's own options out
  // of argc and argv, so "-platform xcb fonts" still leaves the argc of 2 tested below.
  QApplication application(argc, argv);
  // A font that fails to load is reported but does not end the run; Qt then draws with a
  // substitute, so this line explains screenshots that look wrong.
  if (!vorn::register_bundle_fonts().all_loaded()) std::cerr << "a bundle font did not load\n";
  QApplication::setFont(QFont(styles::application_family));
  if (argc == 3 && std::strcmp(argv[1], "tray") == 0) return show_tray(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "fonts") == 0) return show_fonts();
  std::cerr << "usage: vorn_screens tray LOOK | fonts\n";
  return 2;
}
