#include "vorn-gui-qt/intro/intro_window.hh"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/intro/texts.hh"
#include "vorn-gui-qt/resources/pictures.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"

VIMO_LOG_COMPONENT("vorn.IntroWindow");

namespace vorn {
namespace {

namespace t = intro_texts;

const QString window_icon = QStringLiteral(":/logo");
const QString header_picture = QStringLiteral(":/logo@2x");

/// The forward and backward buttons' boxes (their colours are the styles').
const QString next_box =
    QStringLiteral("border-radius: 4px; padding: 9px 28px; font-size: 15px; font-weight: bold;");
const QString prev_box = QStringLiteral("border-radius: 4px; padding: 8px 27px; font-size: 15px;");

struct Feature {
  const char* icon;
  const char* title;
  const char* text;
};

const Feature features[] = {
    {":/onboarding/nolimits", t::no_limits_title, t::no_limits_text},
    {":/onboarding/fast", t::fast_title, t::fast_text},
    {":/onboarding/unstoppable", t::unstoppable_title, t::unstoppable_text},
    {":/onboarding/secure", t::secure_title, t::secure_text},
};

struct Animation {
  const char* movie;
  const char* title;
  const char* text;
};

const Animation animations[] = {
    {":/onboarding/send_to_an_email_address", t::email_title, t::email_text},
    {":/onboarding/send_to_a_contact", t::contact_title, t::contact_text},
    {":/onboarding/accept", t::accept_title, t::accept_text},
    {":/onboarding/send_to_self", t::self_title, t::self_text},
    {":/onboarding/always_available", t::link_title, t::link_text},
};

/// The rule under an animation page's title lies this far below it.
constexpr int rule_gap = 8;
constexpr int features_margin = 25;
constexpr int features_spacing = 10;
constexpr int page_spacing = 5;
constexpr int title_to_body = 45;
constexpr int movie_to_text = 25;
constexpr int text_min_width = 300;

QLabel* picture_label(const QString& path, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(resources::picture(path));
  return label;
}

QLabel* text_label(const char* text, const TextStyle& style, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  style.apply(label);
  return label;
}

QSize dots_size(unsigned count) {
  using Dots = IntroWindow::PageDots;
  return QSize(static_cast<int>(count) * (Dots::diameter + Dots::gap) + Dots::gap,
               Dots::diameter + 2 * Dots::gap);
}

}  // namespace

const QColor IntroWindow::PageDots::current_color(51, 51, 51);
const QColor IntroWindow::PageDots::other_color(174, 174, 174);

IntroWindow::PageDots::PageDots(unsigned count, QWidget* parent) : QWidget(parent), dots(count) {
  setFixedSize(dots_size(count));
}

void IntroWindow::PageDots::set_count(unsigned count) {
  dots = count;
  setFixedSize(dots_size(count));
}

void IntroWindow::PageDots::set_current(unsigned current) {
  at = current;
  update();
}

void IntroWindow::PageDots::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (unsigned i = 0; i < dots; ++i) {
    painter.setBrush(i == at ? current_color : other_color);
    painter.drawEllipse(
        QRect(gap + static_cast<int>(i) * (diameter + gap), gap, diameter, diameter));
  }
}

IntroWindow::FeaturesPage::FeaturesPage(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(features_margin, features_margin, features_margin, features_margin);
  grid->setSpacing(features_spacing);
  grid->addWidget(picture_label(header_picture, this), 0, 0, 1, -1, Qt::AlignCenter);
  grid->setRowStretch(1, 1);
  for (int i = 0; i < 4; ++i) {
    const Feature& feature = features[i];
    const int row = i < 2 ? 2 : 6;
    const int column = i % 2;
    grid->addWidget(picture_label(QString::fromUtf8(feature.icon), this), row, column);
    grid->addWidget(text_label(feature.title, styles::intro_feature_title, this), row + 1, column);
    QLabel* text = text_label(feature.text, styles::intro_feature_text, this);
    text->setWordWrap(true);
    // Texts of one row start on one line, however many lines each takes.
    grid->addWidget(text, row + 2, column, Qt::AlignTop);
  }
  grid->setRowStretch(5, 1);
  grid->setRowStretch(9, 1);
}

IntroWindow::AnimationPage::AnimationPage(const QString& title_text, const QString& movie_file,
                                          const QString& description, QWidget* parent)
    : QWidget(parent),
      title(new QLabel(title_text, this)),
      movie(resources::movie(movie_file, this)) {
  styles::intro_page_title.apply(title);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(page_spacing);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(movie_to_text);
  auto* animation_label = new QLabel(this);
  animation_label->setMovie(movie);
  auto* text = new QLabel(description, this);
  styles::intro_page_text.apply(text);
  text->setWordWrap(true);
  text->setMinimumWidth(text_min_width);
  column->addWidget(title, 0, Qt::AlignCenter);
  column->addSpacing(title_to_body);
  row->addWidget(animation_label);
  row->addWidget(text);
  column->addLayout(row);
}

void IntroWindow::AnimationPage::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    const QRect t = title->geometry();
    painter.fillRect(QRect(t.x(), t.y() + t.height() + rule_gap, t.width(), 1), Qt::black);
  }
  QWidget::paintEvent(event);
}

void IntroWindow::AnimationPage::showEvent(QShowEvent* event) {
  if (movie->isValid()) {
    movie->start();
    movie->jumpToFrame(0);
  }
  QWidget::showEvent(event);
}

void IntroWindow::AnimationPage::hideEvent(QHideEvent* event) {
  // A hidden page's animation rests: nobody sees it.
  movie->setPaused(true);
  QWidget::hideEvent(event);
}

IntroWindow::IntroWindow(QWidget* parent)
    : QMainWindow(parent),
      prev_button(new QPushButton(tr(intro_texts::previous), this)),
      dots(new PageDots(0)),
      next_button(new QPushButton(tr(intro_texts::next), this)) {
  setWindowIcon(resources::icon(window_icon));
  setWindowFlags(Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
  setWindowTitle(QString::fromUtf8(intro_texts::window_title));
  auto* central = new QWidget;
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(window_margin, window_margin, window_margin, window_margin);
  column->setSpacing(0);
  auto* features_page = new FeaturesPage;
  add_page(features_page);
  column->addWidget(features_page);
  for (const Animation& animation : animations) {
    auto* page =
        new AnimationPage(QString::fromUtf8(animation.title), QString::fromUtf8(animation.movie),
                          QString::fromUtf8(animation.text), this);
    add_page(page);
    column->addWidget(page, 0, Qt::AlignCenter);
  }
  column->addSpacing(button_row_spacing);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(0);
  buttons->addWidget(prev_button, 1, Qt::AlignLeft);
  buttons->addWidget(dots, 0, Qt::AlignCenter);
  buttons->addWidget(next_button, 1, Qt::AlignRight);
  column->addLayout(buttons);
  connect(next_button, &QPushButton::clicked, this, [this] { next(); });
  next_button->setStyleSheet(styles::button_sheet(styles::main_button, next_box));
  next_button->setFocusPolicy(Qt::NoFocus);
  connect(prev_button, &QPushButton::clicked, this, &IntroWindow::prev);
  prev_button->setStyleSheet(styles::button_sheet(styles::back_button, prev_box));
  prev_button->setFocusPolicy(Qt::NoFocus);
  setCentralWidget(central);
  QPalette colors = palette();
  colors.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white, Qt::SolidPattern));
  colors.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::white, Qt::SolidPattern));
  setPalette(colors);
  setFixedSize(window_width, window_height);
  next(1);
}

void IntroWindow::add_page(QWidget* page) {
  pages.push_back(page);
  page->setParent(this);
  page->hide();
  dots->set_count(dots->count() + 1);
}

void IntroWindow::next(int step) {
  if (pages.empty()) {
    prev_button->hide();
    next_button->hide();
    return;
  }
  if (step == 0) step = 1;
  prev_button->show();
  next_button->show();
  for (QWidget* page : pages) page->hide();
  const unsigned current = (static_cast<unsigned>(step) + dots->current()) % dots->count();
  dots->set_current(current);
  VIMO_LOG(3, "page %s of %s", current + 1, pages.size());
  prev_button->setEnabled(current != 0);
  next_button->disconnect(this);
  if (current == pages.size() - 1) {
    next_button->setText(tr(intro_texts::finish));
    connect(next_button, &QPushButton::clicked, this, &IntroWindow::finish);
  } else {
    next_button->setText(tr(intro_texts::next));
    connect(next_button, &QPushButton::clicked, this, [this] { next(); });
  }
  pages[current]->show();
  updateGeometry();
  repaint();
}

void IntroWindow::prev() { next(page_count() - 1); }

void IntroWindow::finish() {
  if (done) return;
  done = true;
  VIMO_LOG(3, "introduction finished");
  hide();
  Q_EMIT finished();
  deleteLater();
}

void IntroWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      next(page_count() - 1);
      event->accept();
      break;
    case Qt::Key_Right:
      next(1);
      event->accept();
      break;
    default:
      QMainWindow::keyPressEvent(event);
  }
}

void IntroWindow::closeEvent(QCloseEvent* event) {
  // Closing the window ends the tour as the last button does, so that the
  // first start goes on.
  event->accept();
  finish();
}

}  // namespace vorn
