/*
 * Lays out one transfer's row and keeps it in step with the transfer's model and the peer's model.
 * The model's updated signal runs update_status(), which picks the visible parts, starts or stops
 * the progress reading and then sets the state's picture and the tips. While the transfer runs, a
 * shared ticker calls poll_progress(), whose signal moves the arc around the peer's picture.
 * Button clicks change nothing in the row: they leave as signals with the transaction's id, and
 * the row changes when the model reports back.
 */
#include "vorn-gui-qt/panels/lists/transaction_item.hh"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/models/transaction_model.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/animation/shared_animation.hh"
#include "vorn-gui-qt/toolkit/painting/progress_picture.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"
#include "vorn-gui-qt/toolkit/widgets/elided_label.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"
#include "vorn-gui-qt/toolkit/widgets/tool_tips.hh"

VIMO_LOG_COMPONENT("vorn.TransactionItem");

namespace vorn {

namespace t = panel_texts;
using panel_texts::text;

namespace {

// Paths into the Qt resources built into the program, as the leading colon tells.
const QString online_picture = QStringLiteral(":/conversation/peer-online");
const QString accept_picture = QStringLiteral(":/conversation/accept");
const QString reject_picture = QStringLiteral(":/conversation/reject");
const QString pause_picture = QStringLiteral(":/conversation/pause");
const QString resume_picture = QStringLiteral(":/conversation/resume");
const QString cancel_picture = QStringLiteral(":/conversation/cancel");
const QString upload_picture = QStringLiteral(":/conversation/upload");
const QString download_picture = QStringLiteral(":/conversation/download");
const QString loading_picture = QStringLiteral(":/loading");
const QString sent_picture = QStringLiteral(":/transaction/sent");
const QString received_picture = QStringLiteral(":/transaction/received");
const QString done_picture = QStringLiteral(":/conversation/finished");
const QString sent_done_picture = QStringLiteral(":/conversation/finished-sent");
const QString received_done_picture = QStringLiteral(":/conversation/finished-received");
const QString ended_picture = QStringLiteral(":/conversation/canceled");
const QString error_picture = QStringLiteral(":/conversation/error");

constexpr int row_spacing = 5;
constexpr int text_indent = 5;
constexpr int name_gap = 4;
constexpr int column_spacing = 10;
constexpr int button_spacing = 5;
constexpr int acceptance_margin = 2;
constexpr int acceptance_gap = 2;

}  // namespace

// The general picture of a state, from its number alone; peer_pending changes just the words of
// the stored state. Transferring and finished get a stand-by answer here, which
// update_status_picture() replaces with one that knows the direction. An empty picture name leaves
// the status label blank.
StatusPicture status_picture(std::int32_t value, bool peer_pending) {
  switch (value) {
    case status::registering:
      return {loading_picture, true, text(t::tip_new)};
    case 1:
      return {loading_picture, true, text(t::tip_created)};
    case status::waiting_acceptance:
      return {sent_picture, false, text(t::tip_waiting)};
    case 3:
      return {loading_picture, true, text(t::tip_waiting_upload)};
    case status::accepted:
      return {QString(), false, text(t::tip_accepted)};
    case status::transferring:
      return {QString(), false, text(t::tip_transferring)};
    case status::stored:
      return {received_picture, false, text(peer_pending ? t::tip_stored_pending : t::tip_stored)};
    case status::finished:
      return {done_picture, false, text(t::tip_finished)};
    case status::failed:
      return {error_picture, false, text(t::tip_failed)};
    case status::canceled:
      return {ended_picture, false, text(t::tip_canceled)};
    case status::rejected:
      return {ended_picture, false, text(t::tip_rejected)};
    case status::deleted:
      return {ended_picture, false, text(t::tip_deleted)};
    case status::paused:
      return {sent_picture, false, text(t::tip_paused)};
    case status::quota_exceeded:
      return {error_picture, false, text(t::tip_quota)};
    default:
      return {QString(), false, text(t::tip_unknown)};
  }
}

QString time_text(const QDateTime& when, const QDateTime& now, const char* today_format,
                  const char* older_format) {
  // Compares the age of the moment with the seconds passed today. At 10:00, 36000 seconds have
  // passed: 09:00 is 3600 old and gets the today format, 23:00 of the evening before is 39600 old
  // and gets the older one. A moment ahead of now has a negative age and counts as today.
  const qint64 elapsed = when.secsTo(now);
  const qint64 since_midnight = now.time().msecsSinceStartOfDay() / 1000;
  return when.toString(
      QString::fromLatin1(elapsed >= since_midnight ? older_format : today_format));
}

// The children are made first, then the connections, the layouts and at last the first fill from
// the model. The name label is the exception: it starts as null and is made with its row further
// down, so nothing that writes the name may run before that.
TransactionItem::TransactionItem(TransactionModel* model)
    : ColoredWidget(nullptr, styles::background, false),
      transaction(model),
      picture(new ProgressPicture(model->peer()->avatar(), this)),
      name(nullptr),
      presence(new QLabel(this)),
      layout(new QHBoxLayout(this)),
      files(new ElidedLabel(this)),
      accept_icon(new IconButton(accept_picture, this)),
      reject_icon(new IconButton(reject_picture, this)),
      acceptance(new QWidget(this)),
      pause_icon(new IconButton(pause_picture, this)),
      cancel_icon(new IconButton(cancel_picture, this)),
      time(new QLabel(this)),
      status(new QLabel(this)),
      column(new QWidget(this)) {
  // Makes a row findable by its transfer: id 7 gives "transaction-7".
  setObjectName(QStringLiteral("transaction-%1").arg(model->id()));
  connect(transaction, &TransactionModel::updated, this, &TransactionItem::update_status);
  connect(transaction, &TransactionModel::peer_changed, this, &TransactionItem::peer_changed);
  connect_peer();
  VIMO_LOG(2, "%s", *this);

  presence->setPixmap(QPixmap(online_picture));
  presence->setToolTip(text(t::online_tip));

  connect(accept_icon, &QPushButton::clicked, this, &TransactionItem::accept);
  connect(reject_icon, &QPushButton::clicked, this, &TransactionItem::reject);
  connect(cancel_icon, &QPushButton::clicked, this, &TransactionItem::cancel);
  connect(pause_icon, &QPushButton::clicked, this, &TransactionItem::toggle_pause);
  accept_icon->setObjectName(QStringLiteral("accept"));
  reject_icon->setObjectName(QStringLiteral("reject"));
  cancel_icon->setObjectName(QStringLiteral("cancel"));
  cancel_icon->setToolTip(text(t::cancel_transfer_tip));
  cancel_icon->setAccessibleName(text(t::cancel_transfer_tip));
  pause_icon->setObjectName(QStringLiteral("pause"));

  layout->setContentsMargins(margin_left, margin_top, margin_right, margin_bottom);
  layout->setSpacing(row_spacing);
  layout->addWidget(picture, 0, Qt::AlignLeft);

  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(text_indent, 0, 0, 0);
  texts->addStretch();
  auto* name_row = new QHBoxLayout;
  // A long name is shortened with an ellipsis, never cut off mid-letter.
  name = new ElidedLabel(this);
  name->setText(plain_text::inline_text(transaction->peer_name()));
  plain_text::make_plain(name);
  name->setMaximumWidth(name_width);
  name->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
  styles::item_title.apply(name);
  name_row->addWidget(name);
  name_row->addWidget(presence, 0, Qt::AlignLeft);
  // The stretch takes the spare width, so the presence picture stays right beside the name instead
  // of drifting to the far end.
  name_row->addStretch();
  texts->addLayout(name_row);
  texts->addSpacing(name_gap);
  // A label has no click signal; the filter lets eventFilter() turn this one into a link to the
  // received files.
  files->installEventFilter(this);
  styles::item_detail.apply(files);
  texts->addWidget(files);
  texts->addStretch();
  layout->addLayout(texts, 1);

  // The column and the acceptance box below both stand at the right end of the row.
  // update_status() shows one of them at a time, so they never compete for the width.
  auto* status_layout = new QVBoxLayout(column);
  status_layout->setContentsMargins(0, 0, 0, 0);
  status_layout->setSpacing(column_spacing);
  status_layout->addStretch();
  styles::item_note.apply(time);
  status_layout->addWidget(time, 0, Qt::AlignRight | Qt::AlignVCenter);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(button_spacing);
  buttons->addStretch();
  buttons->addWidget(pause_icon, 0, Qt::AlignRight | Qt::AlignVCenter);
  buttons->addWidget(cancel_icon, 0, Qt::AlignRight | Qt::AlignVCenter);
  // As large as every state's picture, whichever it shows: a label that
  // shows a running animation learns no size from it.
  status->setFixedSize(status_side, status_side);
  status->setAlignment(Qt::AlignCenter);
  buttons->addWidget(status, 0, Qt::AlignRight | Qt::AlignVCenter);
  status_layout->addLayout(buttons);
  status_layout->addStretch();
  layout->addWidget(column, 0);

  auto* accept_layout = new QVBoxLayout(acceptance);
  accept_layout->setContentsMargins(0, acceptance_margin, 0, acceptance_margin);
  accept_layout->addStretch();
  accept_layout->addWidget(accept_icon, 0, Qt::AlignCenter);
  accept_layout->addSpacing(acceptance_gap);
  accept_layout->addWidget(reject_icon, 0, Qt::AlignCenter);
  accept_layout->addStretch();
  layout->addWidget(acceptance, 0);

  accept_icon->setToolTip(QString::fromUtf8(t::accept_tip));
  accept_icon->setAccessibleName(QString::fromUtf8(t::accept_tip));
  reject_icon->setToolTip(QString::fromUtf8(t::reject_tip));
  reject_icon->setAccessibleName(QString::fromUtf8(t::reject_tip));
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  adjustSize();
  // Comes after all the widgets exist, as it writes to nearly every one of them. Presence has its
  // own call below because update_status() does not touch it.
  update_status();
  update();
  update_presence();
}

TransactionItem::~TransactionItem() { VIMO_LOG(3, "%s: gone", *this); }

QString TransactionItem::files_text() const {
  const QVector<QString>& names = transaction->files();
  // A single file is shown by its name; any other number, zero included, goes into the counting
  // text.
  if (names.size() == 1) return plain_text::inline_text(names.front());
  return text(t::file_count).arg(names.size());
}

QString TransactionItem::files_tip() const {
  const QString names = transaction->file_list_text();
  const std::int64_t size = transaction->record().size;
  // Without a known size the tip is just the names.
  if (size <= 0) return names;
  // Both values go in through one arg() call: chained calls would take a "%2" inside a file name
  // for a placeholder.
  return text(t::files_tip).arg(names, text(t::files_size).arg(format_byte_size(size)));
}

void TransactionItem::show_files() {
  // The names and the size may come after the row (an offer the sender
  // describes later).
  files->setText(files_text());
  set_tool_tip(files, plain_text::tool_tip(files_tip()));
}

float TransactionItem::progress() const { return picture->progress(); }

// The height comes straight from the row's layout, so it follows what is visible; the width stays
// the base class's affair.
QSize TransactionItem::sizeHint() const {
  return QSize(ColoredWidget::sizeHint().width(), layout->sizeHint().height());
}

void TransactionItem::print(std::ostream& out) const {
  out << "TransactionItem(" << *transaction << ")";
}

// Moves the three peer connections to the transaction's current peer. The old ones are cut first,
// or a former peer would go on changing this row. On the first call the handles are still empty,
// and disconnecting them does nothing. It only connects: showing the new peer's data is left to
// the caller.
void TransactionItem::connect_peer() {
  disconnect(peer_avatar_link);
  disconnect(peer_presence_link);
  UserModel* peer = transaction->peer();
  peer_avatar_link =
      connect(peer, &UserModel::avatar_changed, this, &TransactionItem::update_avatar);
  peer_presence_link =
      connect(peer, &UserModel::online_changed, this, &TransactionItem::update_presence);
  // The peer's record may come after the row (an offer from someone not
  // known yet) or change (a new full name): the name follows it.
  disconnect(peer_name_link);
  // Asks the transaction for the name rather than holding on to the peer, so it reads whichever
  // peer is current. With this row as the context object, Qt drops the connection when the row
  // goes.
  peer_name_link = connect(peer, &UserModel::updated, this, [this] {
    name->setText(plain_text::inline_text(transaction->peer_name()));
  });
}

// Brings the row to the model's present state and may be called any number of times. The visible
// parts are settled first, then the progress reading, then the picture, and last the tips, which
// build on the words the picture step stores in shown.
void TransactionItem::update_status() {
  VIMO_LOG(3, "%s: status", *this);
  show_files();
  const bool running = transaction->running();
  const bool asking = transaction->acceptable();
  // Running here, the pause or resume button stands where the state's
  // picture does; a send the service has not registered says so, rather
  // than offering a pause of what has not started.
  const bool pausable = running && transaction->concerns_this_device() &&
                        transaction->status() != status::registering;
  // Each part is shown or hidden once, as it ends up: hiding one under the
  // pointer for a moment would take its tool tip away.
  acceptance->setVisible(asking);
  // While the row asks for an answer, the whole column with time, cancel and state gives way to
  // the accept and decline buttons.
  column->setVisible(!asking);
  time->setVisible(!asking);
  // Cancel is offered for any transfer not yet over, also for one that runs on another device;
  // pause is stricter, as pausable shows.
  cancel_icon->setVisible(!asking && !transaction->is_final());
  pause_icon->setVisible(pausable);
  status->setVisible(!pausable);
  if (pausable) {
    const QString action = text(transaction->paused() ? t::resume_tip : t::pause_tip);
    pause_icon->set_picture(transaction->paused() ? resume_picture : pause_picture);
    set_tool_tip(pause_icon, action);
    pause_icon->setAccessibleName(action);
  }
  // The held ticker doubles as the memory of whether the progress is being read. Only a change
  // between running and not running enters one of the two branches, so repeated updates in one
  // state add no second connection.
  if (running && !progress_timer) {
    VIMO_LOG(3, "%s: reading the progress", *this);
    picture->set_count(static_cast<int>(transaction->files().size()));
    progress_timer = shared_ticker(progress_interval_ms);
    progress_tick =
        connect(progress_timer.get(), &QTimer::timeout, this, &TransactionItem::poll_progress);
    // Made once and kept when the reading stops. A new connection for each run would hand every
    // value to the picture several times after a few pauses.
    if (!progress_link)
      progress_link = connect(this, &TransactionItem::progress_changed, picture,
                              &ProgressPicture::set_progress);
  } else if (!running && progress_timer) {
    VIMO_LOG(3, "%s: the progress is no longer read", *this);
    // Clears the arc, then lets go of the ticker. The disconnect is needed as well as the reset:
    // other running rows may keep the shared ticker alive, and it would go on calling this row.
    set_progress(0);
    disconnect(progress_tick);
    progress_timer.reset();
  }
  if (transaction->is_final()) picture->set_count(0);
  // Must come before show_share(), which puts the words stored in shown into its text.
  update_status_picture();
  // For these states the share replaces the plain words update_status_picture() has just set, so
  // the tip shows a percentage at once and not only from the next tick.
  if (moving()) {
    show_share(transaction->progress());
  } else {
    // The peer's picture tells the state too (a failed row why), where the
    // eye and the pointer go.
    const QString said = state_text();
    set_tool_tip(picture, plain_text::composed_tip(said));
    picture->setAccessibleDescription(said);
  }
}

// A known failure or refusal wins over the general words of the state. It reads shown, so it is
// right only once shown has been set for the present state.
QString TransactionItem::state_text() const {
  const QString failure = failure_text();
  return failure.isEmpty() ? shown.tooltip : failure;
}

StatusPicture TransactionItem::finished_picture() const {
  // Which way it went; a received one says where its files are.
  if (transaction->received_on_this_device())
    return {received_done_picture, false,
            text(t::tip_received_in)
                .arg(plain_text::inline_text(transaction->received_folder(),
                                             plain_text::max_tip_length))};
  // What is left after this line is a transfer received, but not on this device.
  if (transaction->is_sender()) return {sent_done_picture, false, text(t::tip_sent)};
  return {received_done_picture, false, text(t::tip_received_elsewhere)};
}

QString TransactionItem::failure_text() const {
  // A refusal is looked at before the state, so it is told whatever state the transfer ended in.
  // The wording depends on which side this user is on.
  if (transaction->refused())
    return text(transaction->is_sender() ? t::tip_refused_there : t::tip_refused_here)
        .arg(plain_text::inline_text(transaction->refusal(), plain_text::max_tip_length));
  const QString reason = transaction->reason();
  // A reason alone is not enough: outside the failed state it is ignored, and a failed transfer
  // without one keeps the general words.
  if (transaction->status() != status::failed || reason.isEmpty()) return QString();
  // One arg() call with both values, so a percent sign and digit in the reason are not taken for a
  // placeholder.
  return QString::fromUtf8(t::failed_because)
      .arg(text(t::tip_failed), plain_text::inline_text(reason, plain_text::max_tip_length));
}

// Sets shown from the state's number, then refines it where the direction matters, and carries it
// over to the label, its tip and its description. The time is rewritten here too, so a row from
// yesterday changes to the older format with its next state update.
void TransactionItem::update_status_picture() {
  const std::int32_t value = transaction->status();
  shown = status_picture(value, transaction->peer()->pending());
  if (value == status::transferring) {
    shown = transaction->is_sender()
                ? StatusPicture{upload_picture, false, text(t::tip_uploading)}
                : StatusPicture{download_picture, false, text(t::tip_downloading)};
  } else if (value == status::finished) {
    shown = finished_picture();
  }
  VIMO_LOG(3, "%s: picture %s", *this, shown.picture.toStdString());
  // Assistive tools read the words themselves.
  const QString said = state_text();
  set_tool_tip(status, plain_text::composed_tip(said));
  status->setAccessibleDescription(said);
  if (shown.animated) {
    // One movie for every row in the same state.
    movie = shared_movie(shown.picture);
    // The label keeps a bare pointer; the shared pointer in movie is what holds the animation
    // alive while it is shown.
    status->setMovie(movie.get());
  } else {
    // The label lets go of the movie before the row drops its share, which may be the last one. An
    // empty picture name gives an empty pixmap, which wipes what the label showed before.
    status->setMovie(nullptr);
    movie.reset();
    status->setPixmap(shown.picture.isEmpty() ? QPixmap() : QPixmap(shown.picture));
  }
  update_time();
  // Fills in a name that was not there when the row was made; one already shown is left alone.
  if (name->text().isEmpty()) name->setText(plain_text::inline_text(transaction->peer_name()));
}

void TransactionItem::update_time() {
  time->setText(time_text(transaction->time().toLocalTime(), QDateTime::currentDateTime(),
                          t::today_format, t::older_format));
}

// Runs on each tick. The tips change only in the states moving() names, while the signal goes out
// every time and reaches the arc through progress_link.
void TransactionItem::poll_progress() {
  VIMO_LOG(4, "%s: progress", *this);
  const float done = transaction->progress();
  if (moving()) show_share(done);
  Q_EMIT progress_changed(done);
}

// Wider than the test for the pause button: it looks at the state alone, so a transfer on another
// device has its share told too.
bool TransactionItem::moving() const {
  const std::int32_t value = transaction->status();
  return value == status::accepted || value == status::transferring || value == status::paused;
}

void TransactionItem::show_share(float done) {
  // The state's tip says how far it is; the arc carries the same words for
  // assistive tools, which cannot see it grow.
  const int percent = static_cast<int>(std::clamp(done, 0.0f, 1.0f) * 100);
  const QString said = text(t::tip_share).arg(shown.tooltip).arg(percent);
  set_tool_tip(status, said);
  status->setAccessibleDescription(said);
  set_tool_tip(picture, said);
  picture->setAccessibleDescription(said);
}

// Writes to the picture directly and emits no progress_changed, so the reset at the end of a run
// is not announced to listeners.
void TransactionItem::set_progress(float value) {
  VIMO_LOG(3, "%s: progress %s", *this, value);
  picture->set_progress(value);
}

void TransactionItem::update_avatar() {
  picture->set_pixmap(transaction->peer()->avatar());
  update();
}

void TransactionItem::update_presence() {
  const bool online = transaction->peer()->online();
  VIMO_LOG(3, "%s: the peer is %s", *this, online ? "online" : "offline");
  presence->setVisible(online);
}

// Connects to the new peer first, then shows its name and picture, so the row does not wait for
// that peer's next change.
void TransactionItem::peer_changed() {
  connect_peer();
  name->setText(plain_text::inline_text(transaction->peer_name()));
  update_avatar();
}

// The request goes out before the usage event; reject() and cancel() keep the same order.
void TransactionItem::accept() {
  VIMO_LOG(2, "%s: accept", *this);
  Q_EMIT accept_requested(transaction->id());
  Q_EMIT usage_event(accept_event, {});
}

void TransactionItem::reject() {
  VIMO_LOG(2, "%s: decline", *this);
  Q_EMIT reject_requested(transaction->id());
  Q_EMIT usage_event(reject_event, {});
}

void TransactionItem::cancel() {
  VIMO_LOG(2, "%s: cancel", *this);
  Q_EMIT cancel_requested(transaction->id());
  Q_EMIT usage_event(cancel_event, {});
}

// One signal serves both directions and carries only the id, so whoever receives it has to tell
// pause from resume by the transfer's state.
void TransactionItem::toggle_pause() {
  VIMO_LOG(2, "%s: pause or resume", *this);
  Q_EMIT pause_toggle_requested(transaction->id());
}

bool TransactionItem::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The label acts as a link only for a finished transfer whose files are on this device. The
  // state is asked at each event, so the link starts to work as soon as the transfer finishes.
  if (watched == files &&
      (type == QEvent::Enter || type == QEvent::Leave || type == QEvent::MouseButtonPress) &&
      transaction->received_on_this_device() && transaction->status() == status::finished) {
    if (type == QEvent::Enter) {
      styles::item_detail_hover.apply(files);
      // Set on the row, not on the label: a child without a cursor of its own shows its parent's.
      setCursor(Qt::PointingHandCursor);
      update();
    } else if (type == QEvent::Leave) {
      styles::item_detail.apply(files);
      setCursor(Qt::ArrowCursor);
      update();
    } else {
      Q_EMIT open_files_requested(transaction->id());
    }
  }
  // Events acted on above are passed on as well, so the label still gets its enter, leave and
  // press.
  return ColoredWidget::eventFilter(watched, event);
}

}  // namespace vorn
