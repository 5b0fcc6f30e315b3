/*
 * Shows the account's profile and sends changes of name, handle, picture and password to the
 * engine on workers. Name and handle share one path, from edited to change_finished, with a Field
 * saying what differs between them. A picture is first read on the thread pool and then uploaded.
 * For these three, a handler tied to the hub updates the model even if the page has closed, while
 * one tied to the page reports refusals. The password goes through a modal dialog, with
 * password_pending allowing one request at a time.
 */
#include "vorn-gui-qt/settings/window/profile_page.hh"

#include <algorithm>

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "engine/facade/api.hh"
#include "engine/facade/profile.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/settings/chosen_picture.hh"
#include "vorn-gui-qt/settings/function_thread.hh"
#include "vorn-gui-qt/settings/limits.hh"
#include "vorn-gui-qt/settings/refusals.hh"
#include "vorn-gui-qt/settings/texts.hh"
#include "vorn-gui-qt/settings/window/password_dialog.hh"
#include "vorn-gui-qt/settings/window/settings_widgets.hh"
#include "vorn-gui-qt/toolkit/meta/meta_object.hh"
#include "vorn-gui-qt/toolkit/painting/round_picture.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"
#include "vorn-gui-qt/toolkit/windows/dialogs.hh"

VIMO_LOG_COMPONENT("vorn.ProfilePage");

namespace vorn {

namespace api = engine::api;

namespace {

// The null id stands for nobody signed in. The helpers below ask this before they touch me(), and
// give an empty value otherwise.
bool has_user(State* state) { return state->my_id() != api::null_id(); }

// my_fullname and my_handle share one signature so that a Field can point to either and edited can
// read the present value without knowing which it is.
QString my_fullname(State* state) { return has_user(state) ? state->me().fullname() : QString(); }
QString my_handle(State* state) { return has_user(state) ? state->me().handle() : QString(); }

// Shows the first address alone; an account without addresses gives an empty text, since front()
// needs at least one element.
QString my_address(State* state) {
  if (!has_user(state)) return QString();
  const QVector<QString>& addresses = state->me().addresses();
  return addresses.isEmpty() ? QString() : addresses.front();
}

QPixmap my_avatar(State* state) { return has_user(state) ? state->me().avatar() : QPixmap(); }

// Overwrites a password's bytes before they are freed.
void wipe(std::string& secret) {
  // The fill must come first: clear() only sets the length to zero, after which begin() to end()
  // no longer spans the old characters.
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

}  // namespace

// name_entry and handle_entry copy the pointers of the two fields, so fullname and handle must be
// declared before them in the class. Each entry holds, in order, the field, the reader of the
// present value, the engine call, the model update and the two messages.
ProfilePage::ProfilePage(State* state, QWidget* parent)
    : QWidget(parent),
      state(state),
      avatar(new RoundPicture(my_avatar(state),
                              QSize(settings_limits::avatar_side, settings_limits::avatar_side),
                              this)),
      fullname(settings_line_edit(my_fullname(state), this)),
      handle(settings_line_edit(my_handle(state), this)),
      message(settings_message(this)),
      name_entry{fullname,
                 &my_fullname,
                 &api::set_fullname,
                 [](State* hub, const QString& text) { hub->me().set_fullname(text); },
                 settings_texts::name_empty,
                 settings_texts::name_refused},
      handle_entry{handle,
                   &my_handle,
                   &api::set_handle,
                   [](State* hub, const QString& text) { hub->me().set_handle(text); },
                   settings_texts::handle_empty,
                   settings_texts::handle_refused} {
  fullname->setMaxLength(settings_limits::name_length_max);
  handle->setMaxLength(settings_limits::name_length_max);
  connect(fullname, &QLineEdit::editingFinished, this, &ProfilePage::fullname_edited);
  connect(handle, &QLineEdit::editingFinished, this, &ProfilePage::handle_edited);

  QGridLayout* grid = settings_page_skeleton(this, 4);
  setFont(settings_text_style.font);
  const auto caption = [this](const char* text) { return settings_label(tr(text), this); };
  const Qt::Alignment top_left = Qt::AlignLeft | Qt::AlignTop;
  grid->addWidget(settings_title(tr(settings_texts::profile_title), this), 0, 0);
  grid->addWidget(caption(settings_texts::picture_caption), 1, 0, top_left);
  grid->addWidget(avatar, 1, 2);
  SettingsButton* picture_button = settings_button(tr(settings_texts::change_button), this);
  connect(picture_button, &QPushButton::clicked, this, &ProfilePage::choose_avatar);
  grid->addWidget(picture_button, 1, 3, 1, -1, Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(caption(settings_texts::name_caption), 2, 0, top_left);
  grid->addWidget(fullname, 2, 2, 1, -1);
  grid->addWidget(caption(settings_texts::handle_caption), 3, 0, top_left);
  grid->addWidget(handle, 3, 2, 1, -1);
  grid->addWidget(caption(settings_texts::address_caption), 4, 0, top_left);
  auto* address_box = new QVBoxLayout;
  address_box->setContentsMargins(0, 0, 0, 0);
  address_box->setSpacing(5);
  auto* address = new QLabel(plain_text::inline_text(my_address(state)), this);
  address->setTextFormat(Qt::PlainText);
  address_box->addWidget(address);
  address_box->addWidget(new QLabel(tr(settings_texts::address_note), this));
  const QUrl web_page = state->web_page_url(QString());
  address_box->addWidget(
      settings_link_label(settings_link(web_page, tr(settings_texts::account_link)), this));
  grid->addLayout(address_box, 4, 2, 1, -1);
  grid->addWidget(caption(settings_texts::password_caption), 5, 0, top_left);
  SettingsButton* password_button = settings_button(tr(settings_texts::change_button), this);
  connect(password_button, &QPushButton::clicked, this, &ProfilePage::change_password);
  grid->addWidget(password_button, 5, 2, 1, -1, Qt::AlignLeft);
  grid->addWidget(
      settings_link_label(settings_link(web_page, tr(settings_texts::web_page_link)), this), 6, 0);
  grid->addWidget(message, 7, 0, 1, -1);

  if (signed_in()) {
    // The shown picture changes through this signal; the upload's own handlers hand the bytes to
    // the hub and do not touch the widget.
    connect(&state->me(), &UserModel::avatar_changed, this, &ProfilePage::refresh_avatar);
  } else {
    // The casts give the list one element type, without which the loop would not compile. The
    // controls are switched off once, at construction; edited and the picture steps ask signed_in
    // again when they run.
    for (QWidget* control :
         {static_cast<QWidget*>(fullname), static_cast<QWidget*>(handle),
          static_cast<QWidget*>(picture_button), static_cast<QWidget*>(password_button)})
      control->setEnabled(false);
    message->setText(tr(settings_texts::not_signed_in));
  }
}

// The dialog is a child of the page. Deleting it here does so while the page's members still
// exist, not later in the base class's destructor. With no dialog open the pointer is null and
// delete does nothing.
ProfilePage::~ProfilePage() { delete password_dialog.data(); }

bool ProfilePage::signed_in() const { return has_user(state); }

void ProfilePage::refresh_avatar() {
  guarded("ProfilePage::refresh_avatar", [&] { avatar->set_pixmap(my_avatar(state)); });
}

// This slot and handle_edited only choose the Field, so a rule added to edited holds for both.
void ProfilePage::fullname_edited() {
  guarded("ProfilePage::fullname_edited", [&] { edited(name_entry); });
}

void ProfilePage::handle_edited() {
  guarded("ProfilePage::handle_edited", [&] { edited(handle_entry); });
}

// Trims the text, puts it back in the field and sends it only if it differs from the model. With
// "Mira" stored, " Mira " becomes "Mira" and nothing is sent.
void ProfilePage::edited(const Field& field) {
  if (!signed_in()) return;
  const QString text = field.edit->text().trimmed();
  field.edit->setText(text);
  const QString now = field.current(state);
  // Compared before the check for empty text: a value that was empty and stays empty ends here
  // without a message.
  if (text == now) return;
  if (text.isEmpty()) {
    field.edit->setText(now);
    message->setText(tr(field.empty_text));
    return;
  }
  VIMO_LOG(3, "profile change to %s", text.toStdString());
  engine::Engine* engine = state->engine();
  const std::string utf8 = to_std_string(text);
  // The worker gets copies of the engine pointer, the bytes and the function, and nothing of the
  // page, which may close before the call ends.
  auto send = field.send;
  FunctionThread* worker =
      FunctionThread::launch(state, [engine, utf8, send] { return send(engine, utf8); });
  // The model takes an accepted change even when the page is gone by then.
  State* hub = state;
  // Copied out of the Field for the same reason: the hub's handler may run after the page and its
  // Fields are gone.
  auto take = field.take;
  connect(worker, &FunctionThread::job_finished, hub, [hub, take, text](int status) {
    if (api::succeeded(status)) guarded("ProfilePage: model update", [&] { take(hub, text); });
  });
  // The Field is held by reference. That works because edited is given members of the page and
  // this connection ends with the page; a temporary Field must not be passed.
  connect(worker, &FunctionThread::job_finished, this,
          [this, &field, text](int status) { change_finished(field, text, status); });
}

// Success needs nothing here, as the hub's handler updates the model. After a refusal the field is
// put back only if it still holds the text that was sent: with "mira" refused and "mira2" typed
// since, "mira2" stays.
void ProfilePage::change_finished(const Field& field, const QString& text, int status) {
  guarded("ProfilePage::change_finished", [&] {
    if (api::succeeded(status)) {
      VIMO_LOG(2, "profile change to %s accepted", text.toStdString());
      return;
    }
    VIMO_WARNING("profile change to %s refused: status %s", text.toStdString(), status);
    // The field shows what the account holds, unless the user typed on.
    if (field.edit->text() == text) field.edit->setText(field.current(state));
    message->setText(tr(field.refused_text).arg(refusal_reason(status)));
  });
}

void ProfilePage::choose_avatar() {
  FileQuestion question;
  question.caption = tr(settings_texts::picture_dialog_title);
  // The filter only narrows the dialog's list; whether the file is a usable picture is decided
  // when it is read.
  question.filter = tr(settings_texts::picture_filter);
  open_file_dialog(this, question,
                   [this](const QStringList& paths) { apply_picture_file(paths.first()); });
}

void ProfilePage::apply_picture_file(const QString& path) {
  guarded("ProfilePage::apply_picture_file", [&] {
    if (!signed_in()) return;
    // Read and decoded on the pool: a slow disk or a large file never holds
    // the window. The watcher is this page's: a page that went hears
    // nothing, and a newer choice replaces an earlier one still read.
    delete picture_read.data();
    // Deleting the earlier watcher does not stop its read on the pool; the read runs to its end
    // and its result is dropped.
    auto* watcher = new QFutureWatcher<ChosenPicture>(this);
    picture_read = watcher;
    connect(watcher, &QFutureWatcher<ChosenPicture>::finished, this, [this, watcher, path] {
      // deleteLater and not delete, because this runs inside the watcher's own signal; the watcher
      // is therefore still there for result() below.
      watcher->deleteLater();
      // Cleared so that the next choice does not delete a watcher already on its way out.
      if (picture_read == watcher) picture_read = nullptr;
      // result() needs a result to return, and a cancelled read may have none.
      if (watcher->isCanceled() || watcher->future().resultCount() == 0) return;
      picture_read_finished(path, watcher->result());
    });
    // Set after the connection, so that a read which ends at once is still heard.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), read_chosen_picture, path,
                                         settings_limits::avatar_side_max));
  });
}

// Only a ready picture goes on to the upload; the other two outcomes end with a message.
void ProfilePage::picture_read_finished(const QString& path, const ChosenPicture& chosen) {
  guarded("ProfilePage::picture_read_finished", [&] {
    switch (chosen.outcome) {
      case ChosenPicture::Outcome::unreadable:
        // Names the file without its folder: /pics/cat.png is shown as cat.png.
        message->setText(tr(settings_texts::picture_unreadable)
                             .arg(plain_text::inline_text(QFileInfo(path).fileName())));
        return;
      case ChosenPicture::Outcome::refused:
        message->setText(tr(settings_texts::picture_refused));
        return;
      case ChosenPicture::Outcome::ready:
        break;
    }
    // Asked again, since the user may have signed out while the file was being read.
    if (!signed_in()) return;
    // Uploaded on a worker; the hub takes the picture once the service has.
    const QByteArray bytes = chosen.bytes;
    engine::Engine* engine = state->engine();
    // The lambda keeps its own QByteArray, so the pointer from data() stays valid during the whole
    // upload, even after `chosen` and the page are gone.
    FunctionThread* worker = FunctionThread::launch(state, [engine, bytes] {
      return api::set_picture(engine, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              static_cast<std::uint32_t>(bytes.size()));
    });
    State* hub = state;
    connect(worker, &FunctionThread::job_finished, hub, [hub, bytes](int status) {
      if (api::succeeded(status))
        guarded("ProfilePage: picture", [&] { hub->adopt_my_avatar(bytes); });
    });
    connect(worker, &FunctionThread::job_finished, this, [this](int status) {
      if (!api::succeeded(status)) {
        VIMO_WARNING("the service did not take the picture (status %s)", status);
        message->setText(tr(settings_texts::picture_refused));
      }
    });
  });
}

void ProfilePage::change_password() {
  guarded("ProfilePage::change_password", [&] {
    // At most one dialog exists: opening it again starts with new, empty fields.
    delete password_dialog.data();
    password_dialog = new PasswordDialog(this);
    // Must precede show(), as a change of modality has no effect on a visible window. show()
    // returns at once, so the answer comes through the slots connected below.
    password_dialog->setModal(true);
    password_dialog->show();
    connect(password_dialog->confirm(), &QPushButton::clicked, this, &ProfilePage::submit_password);
    connect(password_dialog->new_password_field(), &QLineEdit::returnPressed, this,
            &ProfilePage::submit_password);
  });
}

void ProfilePage::submit_password() {
  guarded("ProfilePage::submit_password", [&] {
    PasswordDialog* dialog = password_dialog.data();
    if (dialog == nullptr) return;
    QLineEdit* current = dialog->current_password_field();
    QLineEdit* fresh = dialog->new_password_field();
    QLabel* answer = dialog->message_label();
    // The texts are taken as typed, without trimming, because spaces can belong to a password. The
    // first missing one gets the focus and nothing is sent.
    if (current->text().isEmpty()) {
      current->setFocus(Qt::OtherFocusReason);
      answer->setText(tr(settings_texts::current_password_missing));
      return;
    }
    if (fresh->text().isEmpty()) {
      fresh->setFocus(Qt::OtherFocusReason);
      answer->setText(tr(settings_texts::new_password_missing));
      return;
    }
    if (password_pending) return;
    // The service's answer arrives on a worker: the window keeps painting
    // meanwhile, and a second press sends nothing more.
    password_pending = true;
    // The button alone would not be enough: Enter in the new password field also leads here, and
    // password_pending stops that.
    dialog->confirm()->setEnabled(false);
    engine::Engine* engine = state->engine();
    std::string old_secret = to_std_string(current->text());
    std::string new_secret = to_std_string(fresh->text());
    // The lambda is mutable so that it can overwrite its own copies. The status is kept in a
    // variable because the wiping has to come between the call and the return.
    FunctionThread* worker =
        FunctionThread::launch(state, [engine, old_secret, new_secret]() mutable {
          const std::int32_t status = api::submit_pair(engine, old_secret, new_secret);
          wipe(old_secret);
          wipe(new_secret);
          return status;
        });
    // These are this method's copies; they can go only after the lambda has taken its own.
    wipe(old_secret);
    wipe(new_secret);
    connect(worker, &FunctionThread::job_finished, this, &ProfilePage::password_submitted);
  });
}

void ProfilePage::password_submitted(int status) {
  guarded("ProfilePage::password_submitted", [&] {
    // Reset before the dialog is looked at: if it was closed meanwhile, the next attempt must
    // still be let through.
    password_pending = false;
    VIMO_LOG(2, "password change: status %s", status);
    PasswordDialog* dialog = password_dialog.data();
    if (dialog == nullptr) return;
    dialog->confirm()->setEnabled(true);
    QLabel* answer = dialog->message_label();
    switch (status) {
      // The pointer is cleared before deleteLater, so no later call reaches a dialog that is about
      // to go. The other cases leave the dialog open with its fields as they are, for another try.
      case api::status::ok:
        dialog->hide();
        password_dialog = nullptr;
        dialog->deleteLater();
        return;
      case api::status::access_denied:
        answer->setText(tr(settings_texts::password_wrong));
        return;
      case api::status::password_refused:
        answer->setText(tr(settings_texts::password_not_accepted));
        return;
      default:
        answer->setText(tr(settings_texts::password_failed).arg(static_cast<qlonglong>(status)));
    }
  });
}

}  // namespace vorn
