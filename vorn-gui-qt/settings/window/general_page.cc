/*
 * Lays out the general settings page and carries its changes to the hub, the autostart entry and
 * the engine. Login start and the download folder are changed at once on the interface thread, and
 * the page then shows what the entry or the hub holds, not what was asked. A rename goes to a
 * worker instead, and its status comes back to rename_finished, which either records the new name
 * or restores the accepted one. The handlers share one message line, so a later text replaces an
 * earlier one.
 */
#include "vorn-gui-qt/settings/window/general_page.hh"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "engine/facade/api.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/intro/intro_window.hh"
#include "vorn-gui-qt/settings/function_thread.hh"
#include "vorn-gui-qt/settings/limits.hh"
#include "vorn-gui-qt/settings/refusals.hh"
#include "vorn-gui-qt/settings/texts.hh"
#include "vorn-gui-qt/settings/window/settings_widgets.hh"
#include "vorn-gui-qt/toolkit/meta/meta_object.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"
#include "vorn-gui-qt/toolkit/windows/dialogs.hh"
#include "vorn-gui-qt/toolkit/windows/window_place.hh"

VIMO_LOG_COMPONENT("vorn.GeneralPage");

namespace vorn {

namespace {

// Names hold no control characters.
const char* const device_name_pattern = "\\P{Cc}*";

// Empty while the hub knows no device; the name field and accepted_name then both start empty.
QString this_device_name(State* state) {
  boost::optional<Device> device = state->this_device();
  return device ? device->name : QString();
}

}  // namespace

// accepted_name is read from the device_name field, so it must stay declared after that field:
// members are initialised in the order of their declaration. The introduction's texts are escaped
// because the label shows rich text.
GeneralPage::GeneralPage(State* state, QWidget* parent, platform::AutostartEntry autostart)
    : QWidget(parent),
      state(state),
      autostart(std::move(autostart)),
      directory(new QLabel(state->download_directory(), this)),
      start_at_login(new QCheckBox(this)),
      device_name(settings_line_edit(this_device_name(state), this)),
      introduction(
          settings_label(QString::fromLatin1(settings_texts::introduction_markup)
                             .arg(settings_header_colour.name(),
                                  tr(settings_texts::introduction_question).toHtmlEscaped(),
                                  tr(settings_texts::introduction_action).toHtmlEscaped()),
                         this)),
      message(settings_message(this)),
      accepted_name(device_name->text()) {
  // Without this the label would guess the format, and a folder name that looks like markup would
  // be rendered instead of shown.
  directory->setTextFormat(Qt::PlainText);
  settings_text_style.apply(directory);
  connect(device_name, &QLineEdit::editingFinished, this, &GeneralPage::device_name_edited);
  // The pattern also matches the empty string, so an emptied field still counts as acceptable and
  // editingFinished is emitted for it; device_name_edited has to deal with that case itself.
  device_name->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(device_name_pattern),
                                                         QRegularExpression::CaseInsensitiveOption),
                                      this));
  device_name->setMaxLength(settings_limits::name_length_max);
  introduction->installEventFilter(this);
  introduction->setTextFormat(Qt::RichText);
  introduction->setWordWrap(true);

  QGridLayout* grid = settings_page_skeleton(this, 4);
  // The room the window has beyond the fields goes to the captions' column,
  // where the download folder is shown.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(4, 0);
  setFont(settings_text_style.font);
  grid->addWidget(settings_title(tr(settings_texts::general_title), this), 0, 0);
  grid->addWidget(settings_label(tr(settings_texts::start_at_login_caption), this), 1, 0);
  grid->addWidget(start_at_login, 1, 2);
  auto* folder_row = new QHBoxLayout;
  folder_row->setContentsMargins(0, 0, 0, 0);
  folder_row->setSpacing(5);
  folder_row->addWidget(settings_label(tr(settings_texts::download_caption), this));
  // The folder takes the room the row leaves and is shortened to it: a long
  // path never widens the window.
  directory->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  folder_row->addWidget(directory, 1);
  grid->addLayout(folder_row, 2, 0, 1, 2);
  SettingsButton* change = settings_button(tr(settings_texts::change_folder_button), this);
  connect(change, &QPushButton::clicked, this, &GeneralPage::choose_download_directory);
  grid->addWidget(change, 2, 2, 1, -1, Qt::AlignTop);
  grid->addWidget(settings_label(tr(settings_texts::device_caption), this), 3, 0,
                  Qt::AlignLeft | Qt::AlignTop);
  grid->addWidget(device_name, 3, 2, 1, -1);
  const QUrl web_page = state->web_page_url(QString::fromLatin1(settings_texts::general_web_page));
  grid->addWidget(
      settings_link_label(settings_link(web_page, tr(settings_texts::web_page_link)), this), 4, 0,
      1, -1);
  grid->addWidget(introduction, 5, 0, 1, -1);
  grid->addWidget(message, 6, 0, 1, -1);
  grid->setRowStretch(7, 1);

  // A click on the box leaves the focus where it was, so it does not end an edit in the name
  // field.
  start_at_login->setFocusPolicy(Qt::NoFocus);
  // Shown before the signal is connected: opening the page never writes the autostart entry.
  show_start_at_login();
  connect(start_at_login, &QCheckBox::stateChanged, this, &GeneralPage::start_at_login_changed);
}

// The signals are blocked because setCheckState would otherwise call start_at_login_changed again.
// If switching on failed, for example, setting the box back to unchecked would run disable() as if
// the user had asked for it.
void GeneralPage::show_start_at_login() {
  QSignalBlocker quiet(start_at_login);
  start_at_login->setCheckState(autostart.enabled() ? Qt::Checked : Qt::Unchecked);
}

void GeneralPage::start_at_login_changed(int) {
  guarded("GeneralPage::start_at_login_changed", [&] {
    const Qt::CheckState wanted = start_at_login->checkState();
    if (wanted == Qt::PartiallyChecked) return;
    VIMO_LOG(3, "start at login: %s", wanted == Qt::Checked ? "on" : "off");
    try {
      if (wanted == Qt::Checked) {
        // The entry is changed before the stored key, here and when switching off: if the entry
        // throws, the key keeps its earlier state.
        autostart.enable();
        settings()[keys::start_group].set(keys::start_key, keys::start_marker);
      } else {
        autostart.disable();
        settings()[keys::start_group].remove(keys::start_key);
      }
    } catch (const platform::AutostartError& error) {
      // No return here: the box still has to be set back from the entry below.
      VIMO_WARNING("start at login unchanged: %s", error.what());
      message->setText(
          tr(settings_texts::start_at_login_failed).arg(QString::fromUtf8(error.what())));
    }
    // What the desktop will do, read back from the entry.
    show_start_at_login();
    // Also catches a change that raised no error but did not take effect. The comparison uses
    // `wanted`, read at the start, because the box has been set from the entry by now.
    if (autostart.enabled() != (wanted == Qt::Checked))
      VIMO_WARNING("the autostart entry %s does not say what was asked",
                   autostart.file().toStdString());
  });
}

void GeneralPage::choose_download_directory() {
  // The dialog opens in the folder used now, not wherever the program was started.
  FileQuestion question;
  question.caption = tr(settings_texts::directory_dialog_title);
  question.folder = state->download_directory();
  question.mode = QFileDialog::Directory;
  open_file_dialog(this, question,
                   [this](const QStringList& paths) { apply_download_directory(paths.first()); });
}

void GeneralPage::apply_download_directory(const QString& path) {
  guarded("GeneralPage::apply_download_directory", [&] {
    // A refusal only adds the message; the display is refreshed either way, so a refused folder
    // gives way to the one still in use.
    if (!state->set_download_directory(path))
      message->setText(tr(settings_texts::directory_refused).arg(plain_text::inline_text(path)));
    display_directory(state->download_directory());
  });
}

// The label holds a text cut to its present width, so the full path must be taken from the hub,
// never read back from the label. The tool tip is made from the whole path.
void GeneralPage::display_directory(const QString& path) {
  updateGeometry();
  directory->updateGeometry();
  // Shortened in its middle: the folder's own name, at the end, stays.
  QFontMetrics metrics(directory->font());
  directory->setText(metrics.elidedText(path, Qt::ElideMiddle, directory->width()));
  directory->setToolTip(plain_text::tool_tip(path));
}

void GeneralPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  guarded("GeneralPage::showEvent", [&] { display_directory(state->download_directory()); });
}

// Cuts the hub's full path anew, so a page made wider shows more of it again.
void GeneralPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  guarded("GeneralPage::resizeEvent", [&] { display_directory(state->download_directory()); });
}

// Runs on Enter and when the field loses the focus. "  Desk " is first put back as "Desk"; a name
// of spaces alone is empty after trimming and ends here without a request.
void GeneralPage::device_name_edited() {
  const QString name = device_name->text().trimmed();
  if (name.isEmpty()) return;
  if (device_name->text() != name) device_name->setText(name);
  // Leaving the field with the accepted name in it sends nothing.
  if (name == accepted_name) return;
  VIMO_LOG(3, "renaming this device to %s", name.toStdString());
  engine::Engine* engine = state->engine();
  const std::string utf8 = to_std_string(name);
  // Tells the answers apart. If renames 1 and 2 are under way and 1 is refused, 1 differs from
  // rename_serial, now 2, and the field keeps the second name.
  const unsigned serial = ++rename_serial;
  FunctionThread* worker = FunctionThread::launch(
      state, [engine, utf8] { return engine::api::update_peer_component(engine, utf8); });
  // With the page as context Qt drops the connection when the page is destroyed, so the lambda
  // never runs on a page that is gone.
  connect(worker, &FunctionThread::job_finished, this,
          [this, serial, name](int status) { rename_finished(serial, name, status); });
}

// Success leaves the field alone, as the user may have typed on. A refusal is reported in the
// message line even when a later rename has overtaken it.
void GeneralPage::rename_finished(unsigned serial, const QString& name, int status) {
  guarded("GeneralPage::rename_finished", [&] {
    if (engine::api::succeeded(status)) {
      VIMO_LOG(2, "this device is now called %s", name.toStdString());
      accepted_name = name;
      message->setText(tr(settings_texts::device_renamed).arg(plain_text::inline_text(name)));
      return;
    }
    VIMO_WARNING("renaming this device to %s refused: status %s", name.toStdString(), status);
    // A later rename is under way: its answer decides what the field shows.
    if (serial == rename_serial) device_name->setText(accepted_name);
    message->setText(tr(settings_texts::device_rename_refused).arg(refusal_reason(status)));
  });
}

// A label has no click signal, so its events are watched here. The whole label reacts, the
// question as well as the coloured action. The base class's answer is returned, so the label still
// gets its events.
bool GeneralPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == introduction) {
    switch (event->type()) {
      case QEvent::Enter:
        setCursor(Qt::PointingHandCursor);
        break;
      case QEvent::Leave:
        setCursor(Qt::ArrowCursor);
        break;
      case QEvent::MouseButtonRelease:
        show_introduction();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void GeneralPage::show_introduction() {
  VIMO_LOG_SCOPE(3, "showing the introduction");
  // Made without a parent: the window stands on its own and does not close with the settings
  // window.
  auto* window = new IntroWindow;
  centre_on_primary_screen(window);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace vorn
