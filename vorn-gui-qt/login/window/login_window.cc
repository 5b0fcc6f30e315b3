// The login window itself: its parts, layout, modes, painting and the
// keyboard, mouse and tray handling. The sign-in flow is sign_in_flow.cc,
// the saved login and the proxy saved_login.cc.
#include "vorn-gui-qt/login/window/login_window.hh"

#include <ostream>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/facade/api.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/tray_icon.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/login/keyring.hh"
#include "vorn-gui-qt/login/limits.hh"
#include "vorn-gui-qt/login/proxy/proxy_settings_form.hh"
#include "vorn-gui-qt/login/texts.hh"
#include "vorn-gui-qt/login/web/web_sign_in_window.hh"
#include "vorn-gui-qt/resources/pictures.hh"
#include "vorn-gui-qt/resources/texts.hh"
#include "vorn-gui-qt/toolkit/meta/meta_object.hh"
#include "vorn-gui-qt/toolkit/text/email_pattern.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/text_style.hh"
#include "vorn-gui-qt/toolkit/text/wrapped_text.hh"
#include "vorn-gui-qt/toolkit/windows/window_place.hh"

// Builds the window's widgets once, lays them out in a fixed size and then only shows, hides or
// restyles them as the mode changes. The mode is the shared state: set_mode stores it and adjusts
// the widgets, active_tab turns it into the widget the notch points at, and paintEvent draws the
// background from that widget's place. Clicks on plain labels arrive through eventFilter, since
// labels have no clicked signal, while the buttons use ordinary connections. The constructor's
// order matters: widgets first, then the saved login that fills them, then the layout, then the
// proxy.
VIMO_LOG_COMPONENT("vorn.LoginWindow");

namespace vorn {

namespace {

// paintEvent fills the whole window with the first colour, the part below the notched line with
// the second, and draws the line itself in the third.
const QColor window_color(254, 254, 254);
const QColor lower_color(248, 248, 248);
const QColor line_color(224, 224, 224);

// The two buttons' box (their colours are the styles'): %1 the width, %2
// the height.
constexpr const char* button_box =
    "border-radius: 3px; min-width: %1px; max-width: %1px; min-height: %2px; max-height: %2px;";
// A link label's text: %1 the address, %2 the caption.
constexpr const char* link_template =
    "<a href=\"%1\" style=\"color: %3; text-decoration: none\">%2</a>";

// Address and caption are HTML-escaped, so a quote or an angle bracket in them cannot end the href
// or open a tag. The three values go in with one call of arg, which replaces them in a single
// pass: a "%2" inside an address stays as it is.
QString link_text(const QUrl& address, const QString& caption) {
  return QString::fromLatin1(link_template)
      .arg(address.toString(QUrl::FullyEncoded).toHtmlEscaped(), caption.toHtmlEscaped(),
           styles::login_link.color.name());
}

// A QLabel guesses by default whether its text is rich text. Plain format is fixed here so that a
// text with angle brackets is shown literally.
QLabel* plain_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// `tray_icon` may be null, and each use of it in this file checks for that; `hub` may not. The
// window is ready but has no mode yet when this returns: mode_ stays mode_none until set_mode is
// called.
LoginWindow::LoginWindow(State* hub, TrayIcon* tray_icon, bool apply_saved_login, bool notice)
    : RoundWindow(0, 0,
                  Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                      Qt::WindowCloseButtonHint),
      hub_(hub),
      notice_requested_(notice),
      tray_icon_(tray_icon),
      apply_saved_login_(apply_saved_login) {
  VIMO_ASSERT(hub_ != nullptr);
  // Has to come first: the steps below use the widgets through bare pointers that are null until
  // now, and the link addresses made in it already need hub_.
  build_widgets();
  VIMO_LOG(2, "%s: made", *this);
  setWindowIcon(resources::icon(resources::texts::window_icon));
  setWindowTitle(tr(login_texts::window_title));
  setFixedSize(window_width, window_height);
  set_background(window_color);
  // Goes between the two build steps: it writes into the address and password fields, and
  // build_layout then looks whether the address is filled to decide on the first focus.
  read_saved_login();
  build_layout();

  connect(web_button_, &QPushButton::clicked, this, &LoginWindow::start_facebook_login);
  connect(main_button_, &QPushButton::clicked, this, &LoginWindow::submit);
  connect(hub_, &State::log_in_finished, this, &LoginWindow::on_login_result);
  connect(hub_, &State::sign_up_finished, this, &LoginWindow::on_signup_result);
  // After a sign-in the hub takes the account's users, transactions and
  // links, before the application moves on.
  connect(this, &LoginWindow::logged_in, hub_, &State::load);
  // Slots run in the order they were connected. As these connections are made in the constructor,
  // the hub's load runs before a directly connected slot that the window's creator adds later.
  connect(this, &LoginWindow::signed_up, hub_, &State::load);
  update();
  apply_proxy_settings();
  // Zero here means that neither the saved password nor the proxy password is being waited for.
  // With a read under way, its own answer reports a missing keyring.
  if (reads_pending_ == 0) {
    // Asked once anyway, so the window can tell when no keyring answers.
    keyring::read(keyring::proxy_entry(), this, [this](const keyring::Answer& answer) {
      if (answer.outcome == keyring::Outcome::unavailable) keyring_unavailable();
    });
  }
  place_forgot_link();
  centre_on_primary_screen(this);
  if (tray_icon_ != nullptr)
    connect(tray_icon_, &TrayIcon::activated, this, &LoginWindow::on_tray_activated);
}

LoginWindow::~LoginWindow() {
  VIMO_LOG(2, "%s: going", *this);
  cut_inner_connections(this);
  // Both are QPointers, which turn null when their window is destroyed elsewhere, and deleting
  // null does nothing. Deleting them here makes them go while this object's members still exist,
  // not later in the base class.
  delete proxy_form_.data();
  delete web_window_.data();
}

void LoginWindow::print(std::ostream& out) const { out << "Log in"; }

// Null while no web sign-in window exists, also after one was destroyed, so callers check it on
// each use.
WebSignInWindow* LoginWindow::web_window() const { return web_window_.data(); }

ProxySettingsForm* LoginWindow::proxy_form() const { return proxy_form_.data(); }

// Every widget gets a parent at once, so Qt deletes it with the window and the members need no
// cleaning up. Nothing is placed or styled yet; that is build_layout's part.
void LoginWindow::build_widgets() {
  sign_up_tab_ = plain_label(tr(login_texts::sign_up_tab), this);
  log_in_tab_ = plain_label(tr(login_texts::log_in_tab), this);
  separator_ = plain_label(tr(login_texts::separator_word), this);
  spinner_movie_ = resources::movie(QStringLiteral(":/loading"), this);
  spinner_ = new QLabel(this);
  completion_ = new QWidget(this);
  full_name_ = new QLineEdit(this);
  email_ = new QLineEdit(this);
  password_ = new QLineEdit(this);
  message_ = plain_label(QString(), this);
  corner_link_ =
      new QLabel(link_text(hub_->web_page_url(QString::fromLatin1(login_texts::corner_page)),
                           tr(login_texts::corner_link_caption)),
                 this);
  // A child of the password field, not of the window: it lies inside the field, moves and is
  // disabled with it, and its position counts from the field's corner. No layout manages it, so
  // place_forgot_link does.
  reset_link_ =
      new QLabel(link_text(hub_->web_page_url(QString::fromLatin1(login_texts::reset_page)),
                           tr(login_texts::reset_link_caption)),
                 password_);
  hidden_caption_ = plain_label(QString(), this);
  main_button_ = new QPushButton(this);
  web_button_ = new QPushButton(this);
  proxy_link_ = plain_label(tr(login_texts::proxy_link_caption), this);
}

// Called once, after build_widgets. Widgets added to the layouts become children of the central
// widget, so their coordinates are no longer the window's; paintEvent maps them back.
void LoginWindow::build_layout() {
  corner_link_->adjustSize();
  proxy_link_->adjustSize();

  spinner_->setMovie(spinner_movie_);
  spinner_movie_->start();
  // Its place between the tabs is kept while it is hidden: the tabs and
  // the form do not move when the window becomes busy.
  QSizePolicy keeps_place = spinner_->sizePolicy();
  keeps_place.setRetainSizeWhenHidden(true);
  spinner_->setSizePolicy(keeps_place);
  spinner_->hide();
  styles::login_caption.apply(sign_up_tab_);
  styles::login_caption.apply(log_in_tab_);
  styles::login_hint.apply(separator_);

  completion_->setFixedWidth(field_width);
  auto* completion_layout = new QVBoxLayout(completion_);
  completion_layout->setContentsMargins(0, 0, 0, 0);
  QLabel* heading = plain_label(tr(login_texts::completion_heading), completion_);
  QLabel* explanation = plain_label(tr(login_texts::completion_explanation), completion_);
  explanation->setWordWrap(true);
  styles::login_title.apply(heading);
  styles::login_note.apply(explanation);
  // The window's layout asks for size hints, not heights for a width: the
  // wrapped lines get their room here, with no word alone on the last.
  keep_last_words_together(explanation, field_width);
  completion_layout->addWidget(heading, 0);
  completion_layout->addWidget(explanation, 0);
  completion_->hide();

  const struct {
    QLineEdit* field;
    const char* placeholder;
  } fields[] = {{full_name_, login_texts::full_name_placeholder},
                {email_, login_texts::email_placeholder},
                {password_, login_texts::password_placeholder}};
  for (const auto& entry : fields) {
    entry.field->setPlaceholderText(tr(entry.placeholder));
    entry.field->setFixedSize(field_width, field_height);
    styles::login_field.apply(static_cast<QWidget*>(entry.field));
    entry.field->setTextMargins(12, 0, 12, 0);
  }
  hide_typed_text(password_);
  reset_link_->setText(reset_link_->text());
  if (!email_->text().isEmpty()) password_->setFocus(Qt::OtherFocusReason);

  // Made without a parent; adding it to the layout further down gives it one, and with it an
  // owner.
  auto* logo = new QLabel;
  const QPixmap logo_picture(QStringLiteral(":/login/logo"));
  logo->setPixmap(logo_picture);
  logo->setScaledContents(true);
  logo->setFixedSize(logo_side, logo_side);

  styles::login_error.apply(message_);
  message_->setWordWrap(true);
  // As wide as the form's column: the window less its margins.
  message_->setFixedWidth(window_width - 2 * 5 - 2 * 20);

  // Labels do not report clicks, so the window watches their events and eventFilter switches the
  // mode.
  for (QLabel* tab : {log_in_tab_, sign_up_tab_}) {
    tab->installEventFilter(this);
    tab->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
  }
  for (QLabel* link : {corner_link_, reset_link_}) {
    styles::login_link.apply(link);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    // Qt opens the address in the desktop's browser by itself, so no slot handles these two links.
    // The proxy link has no address and goes through the event filter instead.
    link->setOpenExternalLinks(true);
    link->raise();
  }
  // Comes after the styling, which can change the font and so the width. No layout ever sizes this
  // link, and place_forgot_link relies on its width and height.
  reset_link_->adjustSize();
  proxy_link_->installEventFilter(this);
  styles::login_link.apply(proxy_link_);
  styles::login_small.apply(hidden_caption_);
  hidden_caption_->hide();

  main_button_->setFixedSize(field_width, field_height);
  styles::login_button.apply(static_cast<QWidget*>(main_button_));
  // Minimum and maximum get the same number, which fixes the size: the first arg fills both "%1"
  // with 270, the second both "%2" with 38.
  const QString box = QString::fromLatin1(button_box).arg(field_width).arg(field_height);
  main_button_->setStyleSheet(styles::button_sheet(styles::main_button, box));
  web_button_->setIcon(resources::icon(QStringLiteral(":/login/facebook")));
  web_button_->setIconSize(QSize(18, 18));
  web_button_->setText(tr(login_texts::web_button));
  styles::login_field.apply(static_cast<QWidget*>(web_button_));
  web_button_->setStyleSheet(styles::button_sheet(styles::web_button, box));

  auto* central = new QWidget(this);
  auto* outer = new QHBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 15);
  outer->setSpacing(0);
  auto* a = new QVBoxLayout;
  outer->addLayout(a);
  a->setSizeConstraint(QLayout::SetFixedSize);
  a->setSpacing(0);
  constexpr int box_margin = 5;
  a->setContentsMargins(box_margin, box_margin, box_margin, 0);
  auto* b = new QHBoxLayout;
  b->setSpacing(0);
  // The outer layout already keeps 5 pixels, so 14 - 5 = 9 are left to add, and the links end up
  // corner_inset from the window's edges.
  constexpr int link_margin = corner_inset - box_margin;
  b->setContentsMargins(link_margin, link_margin, link_margin, 0);
  b->addWidget(proxy_link_, 0, Qt::AlignLeft);
  b->addWidget(corner_link_, 0, Qt::AlignRight);
  a->addLayout(b);
  auto* c = new QVBoxLayout;
  c->setSpacing(5);
  c->setContentsMargins(20, 0, 20, 0);
  a->addLayout(c);
  auto* d = new QHBoxLayout;
  d->addStretch();
  d->addWidget(sign_up_tab_, 0);
  d->addSpacing(15);
  d->addWidget(spinner_, 0);
  d->addSpacing(15);
  d->addWidget(log_in_tab_, 0);
  d->addStretch();
  c->addSpacing(5);
  c->addWidget(logo, 0, Qt::AlignCenter);
  c->addSpacing(10);
  c->addLayout(d);
  c->addSpacing(tabs_to_form);
  c->addWidget(web_button_, 0, Qt::AlignCenter);
  c->addSpacing(5);
  c->addWidget(separator_, 0, Qt::AlignCenter);
  c->addSpacing(5);
  c->addWidget(completion_, 0, Qt::AlignCenter);
  // A hidden widget takes no room in the layout. When the name field or the completion panel is
  // hidden, the fields below it move up.
  for (QWidget* widget : {static_cast<QWidget*>(full_name_), static_cast<QWidget*>(email_),
                          static_cast<QWidget*>(password_), static_cast<QWidget*>(main_button_)})
    c->addWidget(widget, 0, Qt::AlignCenter);
  c->addSpacing(10);
  c->addWidget(message_, 0, Qt::AlignCenter);
  // Takes up the height the visible fields leave, so the form stays at the top in whichever mode.
  c->addStretch();
  c->addSpacing(10);
  setCentralWidget(central);
}

// Does not touch the proxy link and the corner link, which stay usable while the hub is asked. The
// reset link follows the password field, being its child.
void LoginWindow::set_inputs_enabled(bool enabled) {
  for (QWidget* widget : {static_cast<QWidget*>(main_button_), static_cast<QWidget*>(email_),
                          static_cast<QWidget*>(password_), static_cast<QWidget*>(full_name_),
                          static_cast<QWidget*>(web_button_), static_cast<QWidget*>(log_in_tab_),
                          static_cast<QWidget*>(sign_up_tab_)})
    widget->setDisabled(!enabled);
}

void LoginWindow::enable_inputs() { set_inputs_enabled(true); }

void LoginWindow::disable_inputs() { set_inputs_enabled(false); }

// Busy mode only adds the spinner: the fields, tab styles and button caption stay those of the
// mode before. That mode is not remembered here, so the caller has to name it again to leave busy
// mode. A value without a case of its own is stored too, but only hides the spinner.
void LoginWindow::set_mode(int mode, bool clear_message) {
  VIMO_LOG(2, "%s: mode %s", *this, mode);
  mode_ = mode;
  if (clear_message) message_->clear();
  spinner_->hide();
  switch (mode) {
    case mode_log_in:
      for (QWidget* widget : {static_cast<QWidget*>(separator_), static_cast<QWidget*>(web_button_),
                              static_cast<QWidget*>(email_), static_cast<QWidget*>(password_)})
        widget->show();
      completion_->hide();
      styles::login_caption_dark.apply(log_in_tab_);
      styles::login_caption.apply(sign_up_tab_);
      main_button_->setText(tr(login_texts::log_in_tab));
      full_name_->hide();
      email_->setFocus(Qt::OtherFocusReason);
      reset_link_->show();
      break;
    case mode_sign_up:
      for (QWidget* widget : {static_cast<QWidget*>(separator_), static_cast<QWidget*>(web_button_),
                              static_cast<QWidget*>(email_), static_cast<QWidget*>(password_),
                              static_cast<QWidget*>(full_name_)})
        widget->show();
      completion_->hide();
      corner_link_->setText(corner_link_->text());
      styles::login_caption_dark.apply(sign_up_tab_);
      styles::login_caption.apply(log_in_tab_);
      main_button_->setText(tr(login_texts::sign_up_tab));
      full_name_->setFocus(Qt::OtherFocusReason);
      reset_link_->hide();
      break;
    case mode_busy:
      spinner_->show();
      break;
    default:
      break;
  }
  // Needs the switch done first, as the field's right margin depends on whether the reset link was
  // hidden there.
  place_forgot_link();
  // Paints at once instead of waiting for the event loop, so the notch follows mode_ even if the
  // caller goes on working.
  repaint();
}

// While busy the notch points at the spinner between the tabs, so it leaves the tab the request
// came from.
QWidget* LoginWindow::active_tab() const {
  switch (mode_) {
    case mode_log_in:
      return log_in_tab_;
    case mode_sign_up:
      return sign_up_tab_;
    case mode_busy:
      return spinner_;
    default:
      return nullptr;
  }
}

void LoginWindow::place_forgot_link() {
  updateGeometry();
  // Carries out pending layout work now, so that the sizes read below are current. Before
  // build_layout has set the central widget there is nothing to activate.
  if (QLayout* layout = centralWidget() ? centralWidget()->layout() : nullptr) layout->activate();
  // With a link 100 wide and 16 high in the 270 by 38 field, x is 270 - 100 - 5 = 165 and y is 19
  // - 8 = 11.
  const int x = password_->width() - reset_link_->width() - 5;
  const int y = password_->height() / 2 - reset_link_->height() / 2;
  reset_link_->move(x, y);
  // Typed text must not run under the link: for a link 100 wide the right margin is 105, so text
  // ends where the link begins. isHidden tells an explicit hide, whereas isVisible would also be
  // false while the window itself is not shown.
  password_->setTextMargins(12, 0, reset_link_->isHidden() ? 12 : reset_link_->width() + 5, 0);
}

void LoginWindow::paintEvent(QPaintEvent*) {
  // Painting draws what it can: before `start` there is no tab to point
  // at, and the line runs straight.
  guarded("LoginWindow::paintEvent", [this] {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), window_color);
    const QWidget* tab = active_tab();
    const int k = login_limits::notch_half_width;
    const int w = width();
    const int h = height();
    int y = 0;
    int c = w / 2;
    if (tab != nullptr) {
      // The tab's own coordinates count from its parent, the central widget, hence the mapping to
      // the window that is being painted.
      const QRect area(tab->mapTo(this, QPoint(0, 0)), tab->size());
      y = area.y() + area.height() + 13;
      c = area.x() + area.width() / 2;
    } else {
      y = log_in_tab_->mapTo(this, QPoint(0, 0)).y() + log_in_tab_->height() + 13;
    }
    QPolygon line;
    line << QPoint(0, y);
    // The notch is a triangle pointing up at the tab, as high as half its base. For a centre c of
    // 130, a y of 123 and a k of 8 it runs (122, 123), (130, 115), (138, 123).
    if (tab != nullptr) line << QPoint(c - k, y) << QPoint(c, y - k) << QPoint(c + k, y);
    line << QPoint(w, y);
    // Below the line: the polygon's odd-even fill, notch included.
    QPainterPath path;
    path.moveTo(0, y);
    for (const QPoint& point : line) path.lineTo(point);
    path.lineTo(w, h);
    path.lineTo(0, h);
    path.closeSubpath();
    painter.fillPath(path, lower_color);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(line_color);
    painter.drawPolyline(line);
    // A rule on each side of the separator word, level with its middle, from the web button's
    // outer edges to 8 pixels before the word. With the button from 70 to 340 and the word from
    // 190 to 220, the rules run 70 to 182 and 228 to 340.
    if (!separator_->isHidden()) {
      painter.setPen(styles::login_hint.color);
      const QRect label(separator_->mapTo(this, QPoint(0, 0)), separator_->size());
      const QRect button(web_button_->mapTo(this, QPoint(0, 0)), web_button_->size());
      const int m = label.y() + label.height() / 2;
      painter.drawLine(button.x(), m, label.x() - 8, m);
      painter.drawLine(label.x() + label.width() + 8, m, button.x() + button.width(), m);
    }
  });
}

// Watches the two tabs and the proxy link. The cursor is set on the window, and the labels take it
// over since they have none of their own.
bool LoginWindow::eventFilter(QObject* watched, QEvent* event) {
  guarded("LoginWindow::eventFilter", [&] {
    if (event->type() == QEvent::Enter) setCursor(Qt::PointingHandCursor);
    if (event->type() == QEvent::Leave) setCursor(Qt::ArrowCursor);
    // Leaves only the lambda: the event still reaches the base class below, whatever was done
    // here.
    if (event->type() != QEvent::MouseButtonRelease) return;
    if (watched == proxy_link_) {
      // Does not look at the mode, so the form opens while busy too. The tabs below react only in
      // the opposite mode: a click on the active tab keeps the message, and one during a request
      // changes nothing.
      open_proxy_form();
    } else if (watched == log_in_tab_ && mode_ == mode_sign_up) {
      set_mode(mode_log_in, true);
    } else if (watched == sign_up_tab_ && mode_ == mode_log_in) {
      set_mode(mode_sign_up, true);
    }
  });
  return RoundWindow::eventFilter(watched, event);
}

void LoginWindow::open_proxy_form() {
  VIMO_LOG(2, "%s: the proxy form", *this);
  auto* form = new ProxySettingsForm(hub_, this);
  // An earlier form goes, so at most one exists. The new one is already built by then; had its
  // constructor thrown, the old form would still be in place.
  delete proxy_form_.data();
  proxy_form_ = form;
  connect(form, &ProxySettingsForm::saved, this, [this, form] {
    proxy_password_ = form->password();
    // With the password marked as known, apply_proxy_settings can use it directly instead of
    // reading the keyring, where the new one may not have arrived yet.
    proxy_password_known_ = true;
    apply_proxy_settings();
  });
  form->show();
}

void LoginWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      minimize();
      break;
    case Qt::Key_Return:
      // A line edit passes Return on to its parents, so it works from the fields as well. click()
      // does nothing on a disabled button, so Return cannot submit again while the inputs are
      // disabled.
      main_button_->click();
      break;
    default:
      break;
  }
}

// When the window itself gets the focus, it hands it to the first field that still needs typing.
// Signing up with no name leads to the name, an address such as "anna@" to the address, and a
// complete address to the password.
void LoginWindow::focusInEvent(QFocusEvent* event) {
  RoundWindow::focusInEvent(event);
  if (mode_ == mode_sign_up && full_name_->text().isEmpty()) {
    focus_field(full_name_);
  } else if (email_->text().isEmpty() || !is_email_address(email_->text())) {
    focus_field(email_);
  } else {
    focus_field(password_);
  }
}

void LoginWindow::focus_field(QLineEdit* field) {
  VIMO_LOG(2, "%s: focus to %s", *this, field->placeholderText().toStdString());
  field->setFocus(Qt::OtherFocusReason);
}

void LoginWindow::showEvent(QShowEvent* event) {
  RoundWindow::showEvent(event);
  if (tray_icon_ != nullptr) tray_icon_->hide();
}

void LoginWindow::hideEvent(QHideEvent* event) {
  RoundWindow::hideEvent(event);
  if (tray_icon_ != nullptr) tray_icon_->show();
}

// The signal goes out after the base class has handled the event, and does not depend on whether
// that accepted it.
void LoginWindow::closeEvent(QCloseEvent* event) {
  RoundWindow::closeEvent(event);
  Q_EMIT closed();
}

void LoginWindow::minimize() {
  VIMO_LOG(2, "%s: minimized", *this);
  setWindowState(Qt::WindowMinimized);
}

void LoginWindow::relay() {
  VIMO_LOG(2, "%s: relayed", *this);
  Q_EMIT relayed();
}

// Every kind of activation counts, so the reason is not looked at. show() brings back a hidden
// window, showNormal() a minimized one; only then can it be raised and given the focus.
void LoginWindow::on_tray_activated(QSystemTrayIcon::ActivationReason) {
  show();
  showNormal();
  raise();
  activateWindow();
}

void LoginWindow::log_progress(qint64 done, qint64 total) {
  // A total of zero or less gives no percentage and would divide by zero, so only the bytes are
  // logged. Otherwise the division drops the fraction: 1 of 3 gives 33.
  if (total <= 0) {
    VIMO_LOG(2, "%s: update download at %s bytes", *this, done);
    return;
  }
  VIMO_LOG(2, "%s: update download at %s%%", *this, done * 100 / total);
}

// Fills the label that build_layout hid and put in no layout; setting the text does not show it.
void LoginWindow::update_caption() {
  const vimo::Version version = engine::api::own_version();
  hidden_caption_->setText(QString::fromLatin1(login_texts::caption_name) + QLatin1Char(' ') +
                           QString::fromLatin1(login_texts::caption_version)
                               .arg(version.major)
                               .arg(version.minor)
                               .arg(version.third));
  update();
}

}  // namespace vorn
