// The screenshot sheets of the toolkit's widgets: every widget in each of
// its looks (normal, under the pointer, active, disabled), one sheet per
// group, written as PNG files into the folder named on the command line.
// Run on a real display (Xvfb in the tests): the widgets are shown as
// windows and grabbed one by one.
//
//     toolkit_screens <folder>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "vorn-gui-qt/hub/state.hh"
#include "vorn-gui-qt/hub/user_model.hh"
#include "vorn-gui-qt/intro/intro_window.hh"
#include "vorn-gui-qt/resources/bundle.hh"
#include "vorn-gui-qt/resources/fonts.hh"
#include "vorn-gui-qt/toolkit/animation/collapsing_panel.hh"
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/animation/scroll_indicator.hh"
#include "vorn-gui-qt/toolkit/meta/shared_widget.hh"
#include "vorn-gui-qt/toolkit/painting/gradient_bar.hh"
#include "vorn-gui-qt/toolkit/painting/icon_provider.hh"
#include "vorn-gui-qt/toolkit/painting/progress_picture.hh"
#include "vorn-gui-qt/toolkit/painting/round_picture.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"
#include "vorn-gui-qt/toolkit/widgets/no_results_item.hh"
#include "vorn-gui-qt/toolkit/widgets/page_indicator.hh"
#include "vorn-gui-qt/toolkit/widgets/recipient_item.hh"
#include "vorn-gui-qt/toolkit/widgets/tab.hh"
#include "vorn-gui-qt/toolkit/widgets/toggle_button.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/panel.hh"
#include "vorn-gui-qt/toolkit/windows/round_window.hh"

namespace {

using namespace vorn;

constexpr int sheet_margin = 16;
constexpr int tile_gap = 16;
// QColor is a plain value, so these globals may be built before main creates the application; a
// QPixmap could not.
const QColor sheet_colour(236, 236, 236);
const QColor caption_colour(90, 90, 90);

// One picture on a sheet. The image is a copy of the pixels, so it stays valid after the widget it
// shows is gone.
struct Tile {
  QString caption;
  QImage picture;
};

/// Lets pending layouts, paints and animations run.
void settle(int ms = 50) {
  // Waiting runs the event loop, so timers and animations move on in the meantime; the pass after
  // it handles what arrived at the very end.
  QTest::qWait(ms);
  QApplication::processEvents();
}

void enter(QWidget* widget) {
  // Sent directly to the widget without moving the real pointer. The same point is given in local,
  // scene and global coordinates, as the event carries all three.
  QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(widget->mapToGlobal(QPoint(2, 2))));
  QApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(widget, &event);
}

/// The widget as it looks now, shown on the display.
QImage grab_shown(QWidget* widget, int wait_ms = 50) {
  // Only a top-level widget that is still hidden gets shown here; a child depends on its window
  // being visible already.
  if (widget->isWindow() && !widget->isVisible()) widget->show();
  settle(wait_ms);
  return widget->grab().toImage();
}

/// A window that holds a widget on the sheet's background.
class Host : public QWidget {
 public:
  // The layout makes the subject a child of the host, so it must come from `new` and is deleted
  // along with the host. The host is shown and settled before the constructor returns, so callers
  // can send events or grab at once.
  explicit Host(QWidget* subject, QColor background = Qt::white) : subject(subject) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(subject);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, background);
    setPalette(colours);
    setAutoFillBackground(true);
    show();
    settle();
  }
  QImage picture(int wait_ms = 50) { return ::grab_shown(this, wait_ms); }

 private:
  QWidget* subject;
};

/// Lays the tiles out in rows of at most `per_row`, each with its caption.
QImage sheet(const QString& title, const std::vector<Tile>& tiles, int per_row = 4) {
  QFont caption_font(styles::interface_family);
  caption_font.setPixelSize(12);
  QFont title_font(styles::interface_family);
  title_font.setPixelSize(15);
  title_font.setBold(true);
  const int caption_height = 20;
  const int title_height = 28;
  std::vector<int> row_heights;
  std::vector<int> column_widths(static_cast<std::size_t>(per_row), 0);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const std::size_t row = i / static_cast<std::size_t>(per_row);
    const std::size_t column = i % static_cast<std::size_t>(per_row);
    // Tiles are visited in order, so a new row is always exactly one past the last and a single
    // push is enough.
    if (row_heights.size() <= row) row_heights.push_back(0);
    row_heights[row] = std::max(row_heights[row], tiles[i].picture.height() + caption_height);
    // The caption counts towards the column's width, or a long one under a narrow picture would
    // run into its neighbour.
    const int caption_width = QFontMetrics(caption_font).horizontalAdvance(tiles[i].caption);
    column_widths[column] =
        std::max({column_widths[column], tiles[i].picture.width(), caption_width});
  }
  // Each column and row brings its own gap, and the last gap serves as the right or bottom margin.
  // Two columns of 100 give 16 + 116 + 116 = 248, which the minimum of 320 below then widens so
  // that the title has room.
  int width = sheet_margin;
  for (int w : column_widths) width += w + tile_gap;
  int height = sheet_margin + title_height;
  for (int h : row_heights) height += h + tile_gap;
  QImage image(std::max(width, 320), height, QImage::Format_ARGB32);
  image.fill(sheet_colour);
  QPainter painter(&image);
  painter.setPen(caption_colour);
  painter.setFont(title_font);
  painter.drawText(QRect(sheet_margin, sheet_margin / 2, image.width(), title_height),
                   Qt::AlignLeft | Qt::AlignVCenter, title);
  painter.setFont(caption_font);
  int y = sheet_margin + title_height;
  for (std::size_t row = 0; row < row_heights.size(); ++row) {
    int x = sheet_margin;
    for (std::size_t column = 0; column < column_widths.size(); ++column) {
      const std::size_t i = row * static_cast<std::size_t>(per_row) + column;
      // The last row may be short, so the columns past the final tile are left empty.
      if (i >= tiles.size()) break;
      painter.drawImage(x, y, tiles[i].picture);
      painter.drawText(QRect(x, y + tiles[i].picture.height() + 2, column_widths[column] + tile_gap,
                             caption_height - 2),
                       Qt::AlignLeft | Qt::AlignTop, tiles[i].caption);
      x += column_widths[column] + tile_gap;
    }
    y += row_heights[row] + tile_gap;
  }
  return image;
}

std::vector<Tile> buttons() {
  std::vector<Tile> tiles;
  {
    auto* button = new IconButton(QStringLiteral(":/link/edit"));
    // The host goes out of scope with this block and takes the button with it, so the toggle below
    // starts in a window of its own.
    Host host(button);
    tiles.push_back({QStringLiteral("icon: normal"), host.picture()});
    enter(button);
    tiles.push_back({QStringLiteral("icon: hover"), host.picture()});
    // The pointer leaves before the button is disabled, so that the last tile shows the disabled
    // look without a trace of hover.
    leave(button);
    button->setEnabled(false);
    tiles.push_back({QStringLiteral("icon: disabled"), host.picture()});
  }
  {
    auto* toggle = new ToggleButton(QStringLiteral(":/send/user-selected"),
                                    QStringLiteral(":/send/user-selected-active"), false, nullptr,
                                    QSize(23, 23));
    Host host(toggle);
    tiles.push_back({QStringLiteral("toggle: off"), host.picture()});
    enter(toggle);
    tiles.push_back({QStringLiteral("toggle: hover"), host.picture()});
    // The click happens under the pointer as it would for a user; the leave after it brings out
    // the plain selected picture instead of its hover form.
    toggle->click();
    leave(toggle);
    tiles.push_back({QStringLiteral("toggle: on (active)"), host.picture()});
    toggle->setEnabled(false);
    tiles.push_back({QStringLiteral("toggle: disabled"), host.picture()});
  }
  return tiles;
}

std::vector<Tile> tabs() {
  std::vector<Tile> tiles;
  auto* strip = new PageIndicator;
  Tab* transfers = strip->add_page(QStringLiteral("Transfers"), QVector<QWidget*>{});
  Tab* links = strip->add_page(QStringLiteral("Links"), QVector<QWidget*>{});
  transfers->set_count(3);
  links->set_count(12);
  Host host(strip);
  // The added 16 is the host's layout margin of 8 on both sides, so the strip itself gets its
  // preferred size.
  host.resize(PageIndicator::preferred_width + 16, PageIndicator::tab_height + 16);
  tiles.push_back({QStringLiteral("first current"), host.picture()});
  enter(links);
  tiles.push_back({QStringLiteral("hover on the other"), host.picture()});
  leave(links);
  links->select();
  tiles.push_back({QStringLiteral("second current (active)"), host.picture()});
  transfers->set_count(0);
  strip->setEnabled(false);
  tiles.push_back({QStringLiteral("disabled, no count"), host.picture()});
  return tiles;
}

/// A list row: a name and a size on a flat background.
std::shared_ptr<QWidget> list_row(const QString& name, qint64 size) {
  auto row = make_shared_widget<QWidget>();
  auto* layout = new QHBoxLayout(row.get());
  layout->setContentsMargins(15, 10, 15, 10);
  auto* label = new QLabel(name);
  styles::row_text.apply(label);
  auto* bytes = new QLabel(format_byte_size(size));
  styles::row_text.apply(bytes);
  // The stretch gives the name all the spare width and so pushes the size to the right edge.
  layout->addWidget(label, 1);
  layout->addWidget(bytes);
  row->setAutoFillBackground(true);
  return row;
}

std::vector<Tile> lists() {
  std::vector<Tile> tiles;
  auto* list =
      new ListWidget(nullptr, ListWidget::Separator{styles::list_colors, 0, 0}, styles::background);
  // The sizes span several magnitudes, and two of them sit just below a step: 999 under a thousand
  // and 999'600 under a million, where rounding in the size text is easiest to see.
  const struct {
    const char* name;
    qint64 size;
  } files[] = {{"holiday.jpg", 2'450'000},  {"report.pdf", 318'000}, {"song.flac", 31'200'000},
               {"film.mkv", 1'830'000'000}, {"notes.txt", 999},      {"archive.tar.gz", 999'600}};
  for (const auto& file : files) {
    list->add_widget(list_row(QString::fromUtf8(file.name), file.size), ListWidget::bottom);
  }
  // Six rows against a limit of four leave something to scroll, which the indicator tiles below
  // depend on.
  list->set_max_rows(4);
  list->setFixedWidth(Panel::panel_width);
  Host host(list, styles::background);
  host.adjustSize();
  // Lists animate their changes, so these grabs wait longer than the default 50 ms; a shorter wait
  // could catch rows halfway.
  tiles.push_back({QStringLiteral("four rows of six, indicator"), host.picture(300)});
  // Qt reports one notch of a common mouse wheel as 120, so this equals a single step of the
  // wheel.
  list->scroll_indicator()->scroll_by(-120);
  tiles.push_back({QStringLiteral("scrolled by a notch (active)"), host.picture(900)});
  list->add_separator();
  list->add_widget(list_row(QStringLiteral("added at the top"), 0), ListWidget::top);
  // Opposite in sign to the step above and much longer, to bring the view back to the top, where
  // the new row went in.
  list->scroll_indicator()->scroll_by(1000);
  tiles.push_back({QStringLiteral("a row and a separator added"), host.picture(900)});
  list->highlight(1);
  tiles.push_back({QStringLiteral("second row highlighted"), host.picture(300)});
  list->setEnabled(false);
  tiles.push_back({QStringLiteral("disabled"), host.picture(300)});
  return tiles;
}

std::vector<Tile> windows() {
  std::vector<Tile> tiles;
  for (const auto& [radius, shadow] : {std::pair{5, 3}, std::pair{0, 0}}) {
    // The rounded window paints its own edge and goes without the system's frame; the square one
    // is an ordinary window.
    RoundWindow window(
        radius, shadow,
        radius > 0 ? Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint : Qt::Window);
    auto* header = new GradientBar;
    // With its width hint ignored, the header follows the width of the panel instead of imposing
    // that of its buttons.
    header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    header->bar_layout()->addWidget(new IconButton(QStringLiteral(":/main/gear")));
    header->bar_layout()->addStretch();
    header->bar_layout()->addWidget(new IconButton(QStringLiteral(":/main/link")));
    auto* panel = new Panel(header);
    auto* list =
        new ListWidget(panel, ListWidget::Separator{styles::list_colors, 0, 0}, styles::background);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (const char* name : {"holiday.jpg", "report.pdf", "song.flac"}) {
      list->add_widget(list_row(QString::fromUtf8(name), 318'000), ListWidget::bottom);
    }
    // Three rows stay under the limit of four, so this list has nothing to scroll.
    list->set_max_rows(4);
    window.setCentralWidget(panel);
    window.show();
    settle(300);
    tiles.push_back(
        {QStringLiteral("radius %1, shadow %2").arg(radius).arg(shadow), grab_shown(&window)});
  }
  return tiles;
}

std::vector<Tile> pictures() {
  std::vector<Tile> tiles;
  // Found only because main registers the resources first; a QPixmap also needs the application
  // object to exist.
  QPixmap avatar(QStringLiteral(":/avatar_default"));
  {
    auto* round = new RoundPicture(avatar, QSize(48, 48));
    Host host(round);
    tiles.push_back({QStringLiteral("round picture"), host.picture()});
  }
  for (float progress : {0.0f, 0.3f, 0.75f, 1.0f}) {
    auto* picture = new ProgressPicture(avatar);
    // At zero the setter is not called, so the first tile shows the widget as it is when fresh.
    if (progress > 0) picture->set_progress(progress);
    Host host(picture);
    // Waits 200 ms past the animation's length, so the tile shows the final progress and not a
    // value on the way there.
    QImage image = host.picture(ProgressPicture::animation_ms + 200);
    tiles.push_back({QStringLiteral("progress %1").arg(progress), image});
  }
  {
    auto* grid = new QWidget;
    auto* layout = new QHBoxLayout(grid);
    for (const auto& [kind, path] : IconProvider::picture_paths()) {
      auto* label = new QLabel;
      // Each kind is fitted into a box of 32 by 32 with its proportions kept, so pictures of
      // different sizes line up in one row.
      label->setPixmap(IconProvider::instance()->picture(kind).scaled(32, 32, Qt::KeepAspectRatio,
                                                                      Qt::SmoothTransformation));
      label->setToolTip(path);
      layout->addWidget(label);
    }
    Host host(grid);
    tiles.push_back({QStringLiteral("picture kinds 0 to 17"), host.picture()});
  }
  return tiles;
}

std::vector<Tile> popups() {
  std::vector<Tile> tiles;
  {
    MessagePopup popup(QStringLiteral("Link copied"),
                       QStringLiteral("The link to holiday.jpg is on your clipboard."), 60000,
                       QPixmap());
    // A popup is a window of its own, so it needs no host: grab_shown shows it on the first call
    // and finds it visible on the second.
    tiles.push_back({QStringLiteral("message with a title"), grab_shown(&popup, 100)});
    enter(&popup);
    tiles.push_back({QStringLiteral("held by the pointer (hover)"), grab_shown(&popup, 100)});
    popup.hide();
  }
  {
    MessagePopup popup(QString(),
                       QStringLiteral("3 people sent you files. Open the tray panel to accept or "
                                      "decline them."),
                       60000, QPixmap());
    tiles.push_back({QStringLiteral("message without a title"), grab_shown(&popup, 100)});
    popup.hide();
  }
  return tiles;
}

std::vector<Tile> collapsing() {
  std::vector<Tile> tiles;
  auto* content = new QLabel(QStringLiteral("Three files, 4.2 MB"));
  content->setFixedSize(280, 90);
  content->setAlignment(Qt::AlignCenter);
  content->setStyleSheet(QStringLiteral("background: #f8f8f8;"));
  auto* panel = new CollapsingPanel(content);
  auto* frame = new QWidget;
  auto* layout = new QVBoxLayout(frame);
  auto* above = new QLabel(QStringLiteral("above"));
  auto* below = new QLabel(QStringLiteral("below"));
  layout->addWidget(above);
  layout->addWidget(panel);
  layout->addWidget(below);
  layout->addStretch();
  // The fixed frame keeps the four tiles the same size. The stretch above takes the room the
  // closing panel gives up, so the lower label moves up instead of the window shrinking.
  frame->setFixedSize(300, 160);
  Host host(frame);
  tiles.push_back({QStringLiteral("open"), host.picture(400)});
  panel->collapse();
  // Taken 100 ms in, while the panel is still moving; the next grab gives it another 400 ms to
  // finish closing.
  tiles.push_back({QStringLiteral("closing (active)"), host.picture(100)});
  tiles.push_back({QStringLiteral("closed"), host.picture(400)});
  // Disabled before it opens, which shows that a call to expand() works on a disabled panel as
  // well.
  panel->setEnabled(false);
  panel->expand();
  tiles.push_back({QStringLiteral("open again, disabled"), host.picture(400)});
  return tiles;
}

std::vector<Tile> recipients() {
  std::vector<Tile> tiles;
  // A hub on a scratch home that signs nobody in: its users are the
  // placeholders it makes for ids it does not know.
  QTemporaryDir home;
  // Has to happen before the State below is built, so that it starts on the scratch folder. `home`
  // is declared ahead of `hub` for a similar reason: locals are destroyed in reverse order, so the
  // folder outlasts the hub.
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
  State hub;
  Device laptop;
  laptop.id = QStringLiteral("laptop");
  laptop.name = QStringLiteral("My Linux computer");
  laptop.kind = Device::kind_linux;
  const struct {
    const char* caption;
    // A factory and not a finished row, so each one is built on its own turn of the loop. The
    // lambdas refer to `hub` and `laptop` by reference and must not be called after this function
    // returns.
    std::function<RecipientItem*()> make;
  } rows[] = {
      {"person", [&] { return new UserItem(&hub.user(424242), false); }},
      {"own device", [&] { return new DeviceItem(&hub.user(424243), laptop, false); }},
      {"e-mail address", [&] { return new EmailItem(QStringLiteral("carol@example.com"), false); }},
  };
  for (const auto& row : rows) {
    RecipientItem* item = row.make();
    auto* list = new ListWidget(nullptr, ListWidget::Separator{}, Qt::white);
    // The list wants a shared pointer, but the row was made with plain `new`. The empty deleter
    // turns this one into a mere handle: dropping its last copy does not delete the row.
    std::shared_ptr<QWidget> held(item, [](QWidget*) {});
    list->add_widget(held, ListWidget::bottom);
    list->setFixedWidth(Panel::panel_width);
    Host host(list);
    host.adjustSize();
    const QString kind = QString::fromUtf8(row.caption);
    tiles.push_back({kind + QStringLiteral(": normal"), host.picture()});
    // The row gets the event, not its toggle, so the tile shows the look the row passes on.
    enter(item);
    tiles.push_back({kind + QStringLiteral(": hover"), host.picture()});
    item->toggle_button()->click();
    tiles.push_back({kind + QStringLiteral(": selected (active)"), host.picture()});
    leave(item);
    item->setEnabled(false);
    tiles.push_back({kind + QStringLiteral(": disabled"), host.picture()});
  }
  {
    auto* list = new ListWidget(nullptr, ListWidget::Separator{}, styles::background);
    list->add_widget(make_shared_widget<NoResultsItem>(), ListWidget::top);
    list->setFixedWidth(Panel::panel_width);
    Host host(list, styles::background);
    host.adjustSize();
    tiles.push_back({QStringLiteral("no results"), host.picture()});
  }
  return tiles;
}

std::vector<Tile> introduction() {
  std::vector<Tile> tiles;
  auto* window = new IntroWindow;
  window->show();
  for (int page = 0; page < window->page_count(); ++page) {
    // The wait lets the page settle before it is grabbed, and half size lets three pages stand
    // side by side on the sheet.
    QImage image = grab_shown(window, 400)
                       .scaled(IntroWindow::window_width / 2, IntroWindow::window_height / 2,
                               Qt::KeepAspectRatio, Qt::SmoothTransformation);
    tiles.push_back({QStringLiteral("page %1").arg(page + 1), image});
    window->next();
  }
  window->finish();
  return tiles;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // As the application object does at its start: the bundle's pictures
  // and fonts, the application's family as the default font.
  vorn::register_resources();
  vorn::register_bundle_fonts();
  // The family can be found only after its font files are registered on the line above; otherwise
  // Qt would substitute another font.
  QApplication::setFont(QFont(styles::application_family));
  // Checked after QApplication is built, because that takes Qt's own options, such as -platform,
  // out of argc and argv. What remains must be the program name and the folder.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // Arguments arrive in the locale's encoding. The folder is created with its missing parents and
  // an existing one is fine; if that fails, it shows when the first sheet cannot be saved.
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  // One entry per sheet: `name` becomes the file name, `title` the heading, and `per_row` is
  // matched to the group. Recipients, for example, make four tiles for each of three kinds plus
  // one for no results, 13 in all, so with 4 per row each kind fills a row and the last stands
  // alone.
  const struct {
    const char* name;
    const char* title;
    std::function<std::vector<Tile>()> make;
    int per_row;
  } groups[] = {
      {"buttons", "Icon and toggle buttons", buttons, 7},
      {"tabs", "Page indicator and tabs", tabs, 2},
      {"list", "Animated list", lists, 5},
      {"windows", "Rounded shadow window and panel", windows, 2},
      {"pictures", "Round, progress and kind pictures", pictures, 5},
      {"popups", "Notification popups", popups, 3},
      {"collapsing", "Collapsing panel", collapsing, 4},
      {"recipients", "Recipient and no-results rows", recipients, 4},
      {"intro", "Introduction window", introduction, 3},
  };
  // Problems are counted and not fatal, so one bad widget does not keep the other sheets from
  // being written.
  int failures = 0;
  for (const auto& group : groups) {
    const std::vector<Tile> tiles = group.make();
    for (const Tile& tile : tiles) {
      // An empty picture is reported, but the sheet is still drawn and saved with a blank in its
      // place.
      if (tile.picture.isNull() || tile.picture.width() == 0) {
        std::fprintf(stderr, "%s: %s came out empty\n", group.name, qPrintable(tile.caption));
        ++failures;
      }
    }
    const QString path =
        QDir(folder).filePath(QString::fromUtf8(group.name) + QStringLiteral(".png"));
    // The image format follows from the .png ending of the path. Finished paths go to standard
    // output and errors to standard error, so a caller can collect the files by reading the
    // output.
    if (!sheet(QString::fromUtf8(group.title), tiles, group.per_row).save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      ++failures;
    } else {
      std::printf("%s\n", qPrintable(path));
    }
  }
  // The count is reduced to 0 or 1, since an exit status keeps only eight bits on Linux and 256
  // failures would read as success. Wrong usage has its own status, 2.
  return failures == 0 ? 0 : 1;
}
