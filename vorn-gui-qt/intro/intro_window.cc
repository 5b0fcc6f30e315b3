#include "vorn-gui-qt/intro/intro_window.hh"

#include <QIcon>
#include <QLabel>
#include <QMovie>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "vorn-gui-qt/resources/texts.hh"
#include "vorn-gui-qt/toolkit/styles.hh"

namespace vorn {

IntroWindow::IntroWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint) {
  setWindowTitle(tr("Welcome to Tolvane"));
  setWindowIcon(QIcon(resources::texts::window_icon));
  setAutoFillBackground(true);
  setPalette(QPalette(Qt::white));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 30, 40, 30);
  auto* title = new QLabel(tr("Send files to anyone"), this);
  styles::intro_page_title.apply(title);
  layout->addWidget(title);
  auto* animation = new QLabel(this);
  auto* movie = new QMovie(QStringLiteral(":/onboarding/send_to_a_contact"), QByteArray(), this);
  animation->setMovie(movie);
  movie->start();
  layout->addWidget(animation, 0, Qt::AlignCenter);
  auto* text = new QLabel(
      tr("Drop files and folders on Tolvane and choose who gets them: a person, an e-mail "
         "address or one of your own devices."),
      this);
  text->setWordWrap(true);
  styles::intro_page_text.apply(text);
  layout->addWidget(text);
  auto* forward = new QPushButton(tr("Start"), this);
  layout->addWidget(forward, 0, Qt::AlignRight);
  connect(forward, &QPushButton::clicked, this, [this] { next(); });
  setFixedSize(620, 680);
}

void IntroWindow::next(int) {
  hide();
  Q_EMIT finished();
  deleteLater();
}

void IntroWindow::prev() {}

}  // namespace vorn
