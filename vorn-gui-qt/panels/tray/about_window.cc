/*
 * Builds the dialog that shows the logo, the program's version, the signed-in account if there is
 * one, and a button for the account's web page. The constructor fills one vertical layout from top
 * to bottom and reads the version and login once, so an open window does not follow a later
 * sign-in or sign-out. The button opens nothing itself: its click is passed on as
 * web_page_requested.
 */
#include "vorn-gui-qt/panels/tray/about_window.hh"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/facade/profile.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"

namespace vorn {

using panel_texts::text;

namespace {

constexpr int margin = 18;
// Room around the button's caption, and between the labels and the button.
constexpr int button_padding = 12;
constexpr int button_gap = 8;
const QString logo_path = QStringLiteral(":/logo");

}  // namespace

// A version set on the application object wins; the compiled-in one serves when that is empty.
QString program_version() {
  const QString set = QCoreApplication::applicationVersion();
  return set.isEmpty() ? QStringLiteral(TOLVANE_PROGRAM_VERSION) : set;
}

AboutWindow::AboutWindow(State* state, QWidget* parent) : QWidget(parent, Qt::Dialog) {
  setObjectName(QStringLiteral("about-window"));
  // Closing deletes the window, so it must live on the heap, and a plain pointer to it dangles
  // afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(text(panel_texts::about_title));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin, margin, margin, margin);
  auto* logo = new QLabel(this);
  logo->setPixmap(QPixmap(logo_path));
  layout->addWidget(logo, 0, Qt::AlignHCenter);
  auto* version = new QLabel(text(panel_texts::about_version).arg(program_version()), this);
  styles::message.apply(version);
  version->setAlignment(Qt::AlignHCenter);
  layout->addWidget(version);
  const std::string login = engine::api::self_record(state->engine());
  // An empty login leaves the account row out.
  if (!login.empty()) {
    auto* account = new QLabel(text(panel_texts::about_account)
                                   .arg(plain_text::inline_text(QString::fromStdString(login))),
                               this);
    styles::body.apply(account);
    plain_text::make_plain(account);
    account->setAlignment(Qt::AlignHCenter);
    layout->addWidget(account);
  }
  auto* web = new QPushButton(text(panel_texts::about_web), this);
  web->setObjectName(QStringLiteral("about-web"));
  // The button reads in the labels' font, not the desktop's larger one.
  styles::body.apply(static_cast<QWidget*>(web));
  // Measured after the style is applied, since the hint depends on the font. A hint of 100 by 24
  // gives a minimum of 124 by 30.
  const QSize fitted = web->sizeHint();
  web->setMinimumSize(fitted.width() + 2 * button_padding, fitted.height() + button_padding / 2);
  connect(web, &QPushButton::clicked, this, &AboutWindow::web_page_requested);
  layout->addSpacing(button_gap);
  layout->addWidget(web, 0, Qt::AlignHCenter);
}

}  // namespace vorn
