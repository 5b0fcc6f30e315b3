/*
 * Runs the recipient search box and keeps the chosen recipients. Typed text goes to search(),
 * which shows the ids the state returns at once; a later answer from the service comes through
 * show_search_results(). Both rebuild two things in step: `offered`, the candidates that Return
 * can pick, and `entries`, the visible rows. Ticking a row or pressing Return ends in select() or
 * unselect(), which change `chosen`, empty the box, search again and then emit selection_changed.
 * Hiding the field empties the box and marks it stale, so that the next show searches afresh.
 */
#include "vorn-gui-qt/panels/recipients/search_field.hh"

#include <algorithm>

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/panels/recipients/recipient_item.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/meta/shared_widget.hh"
#include "vorn-gui-qt/toolkit/painting/separator_line.hh"
#include "vorn-gui-qt/toolkit/text/email_pattern.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/widgets/no_results_item.hh"

VIMO_LOG_COMPONENT("vorn.SearchField");

namespace vorn {

const QString SearchField::search_picture = QStringLiteral(":/send/search");
const QColor SearchField::list_color(254, 254, 254);

namespace {

constexpr int box_spacing = 5;
constexpr int box_left = 18;
constexpr int box_top = 4;
constexpr int box_right = 5;
constexpr int box_bottom = 4;
constexpr int edit_margin = 7;

}  // namespace

// --- SearchLineEdit --------------------------------------------------------------

SearchLineEdit::SearchLineEdit(QWidget* parent) : QLineEdit(parent) {}

// Up and Down leave as signals, so the list can be walked while the box keeps the keyboard. Other
// keys are either ignored on purpose, which passes them to the parent, or handled as text.
void SearchLineEdit::keyPressEvent(QKeyEvent* event) {
  VIMO_LOG(3, "key %s", event->key());
  switch (event->key()) {
    case Qt::Key_Up:
      Q_EMIT up();
      event->accept();
      return;
    case Qt::Key_Down:
      Q_EMIT down();
      event->accept();
      return;
    case Qt::Key_Escape:
      // The reason matters: SearchField::focusInEvent() sends the keyboard back to the box for
      // other reasons, which would undo Escape at once.
      if (parentWidget() != nullptr) parentWidget()->setFocus(Qt::OtherFocusReason);
      event->ignore();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
      if (text().isEmpty()) {
        // Not taken here: the field and then the view get the key.
        event->ignore();
        return;
      }
      break;
    default:
      break;
  }
  QLineEdit::keyPressEvent(event);
  // QLineEdit may leave a key ignored; accepting it here keeps it from reaching
  // SearchField::keyPressEvent(). Return in the box therefore leads to confirm() and not to
  // return_pressed as well.
  event->accept();
}

void SearchLineEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (text().isEmpty()) setPlaceholderText(placeholderText());
}

// --- SearchField -------------------------------------------------------------------

SearchField::SearchField(State& hub, QWidget* parent)
    : QWidget(parent),
      state(hub),
      picture(search_picture),
      icon(new QLabel(this)),
      edit(new SearchLineEdit(this)),
      separator(new SeparatorLine(this, 0)),
      entries(new ListWidget(this, ListWidget::Separator{{list_color}, 0, 0}, list_color)) {
  setContentsMargins(0, 0, 0, 0);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
  // The filter lets the field report the box's focus changes as its own signals.
  edit->installEventFilter(this);
  connect(edit, &SearchLineEdit::up, this, &SearchField::up);
  connect(edit, &SearchLineEdit::down, this, &SearchField::down);
  icon->setPixmap(picture);
  entries->set_max_rows(max_rows);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setAlignment(Qt::AlignVCenter);
  auto* box = new QHBoxLayout;
  box->setSpacing(box_spacing);
  box->setContentsMargins(box_left, box_top, box_right, box_bottom);
  box->addWidget(icon, 0);
  box->addWidget(edit, 1);
  column->addLayout(box);
  column->addWidget(separator);
  column->addWidget(entries);

  edit->setFrame(false);
  styles::search_input.apply(static_cast<QWidget*>(edit));
  edit->setTextMargins(edit_margin, 0, edit_margin, 0);
  edit->setPlaceholderText(panel_texts::text(panel_texts::search_placeholder));
  edit->setFixedHeight(edit_height);
  // Ignoring the box's own width hint lets the layout alone decide how wide it is.
  edit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  edit->setObjectName(QStringLiteral("recipient-search"));
  edit->setAccessibleName(panel_texts::text(panel_texts::search_placeholder));

  connect(edit, &QLineEdit::textChanged, this, &SearchField::search);
  // Return, never a loss of focus, confirms.
  connect(edit, &QLineEdit::returnPressed, this, &SearchField::confirm);
  connect(&state, &State::search_results_changed, this, &SearchField::show_search_results);
}

// Trimmed like the text given to the state, so a box with nothing but spaces counts as empty.
QString SearchField::query() const { return edit->text().trimmed(); }

QSize SearchField::sizeHint() const { return QSize(preferred_width, QWidget::sizeHint().height()); }

void SearchField::set_text(const QString& text) {
  VIMO_LOG(2, "text set without a search");
  // Takes away just the search connection, so other listeners to the box still hear of the change.
  // It must be restored exactly once, or one edit would start two searches.
  disconnect(edit, &QLineEdit::textChanged, this, &SearchField::search);
  edit->setText(text);
  connect(edit, &QLineEdit::textChanged, this, &SearchField::search);
}

// With `keep` the rows stay as they are; without it an empty search lists the chosen recipients
// and the suggestions again.
void SearchField::reset(bool keep) {
  set_text(QString());
  if (!keep) search(QString());
}

void SearchField::clear_selection(bool keep) {
  // Noted before clearing, so that listeners hear nothing when there was no selection to lose.
  bool had = !chosen.empty();
  chosen.clear();
  reset(keep);
  offered.clear();
  entries->clear();
  if (had) Q_EMIT selection_changed();
}

void SearchField::search(const QString& text) {
  VIMO_LOG(3, "searching");
  show_results(state.search(text.trimmed()), false);
}

// An empty answer is passed over, so the rows found by search() stay in place. The answer carries
// no query; apply_results() reads it against the text in the box at that moment.
void SearchField::show_search_results() {
  std::vector<std::uint32_t> ids = state.search_result_ids();
  VIMO_LOG(1, "the service's answer: %s users", ids.size());
  if (!ids.empty()) show_results(ids, false);
}

void SearchField::show_results(const std::vector<std::uint32_t>& ids, bool flag) {
  offered.clear();
  entries->clear();
  apply_results(ids, flag);
}

bool SearchField::has_user(std::uint32_t id) const {
  return std::any_of(chosen.begin(), chosen.end(),
                     [id](const Recipient& r) { return r.has_user(id); });
}

bool SearchField::chosen_matches(const QString& text) const {
  return std::any_of(chosen.begin(), chosen.end(),
                     [&text](const Recipient& r) { return r.matches(text); });
}

// Fills `offered` without those already chosen. The signed-in user goes first, and just for a
// typed query: with own id 7, none chosen and ids 3, 7, 9, a query gives 7, 3, 9 and an empty box
// gives 3, 9, since apply_results() offers the user's own entries itself.
void SearchField::set_results(const std::vector<std::uint32_t>& ids, bool query_empty) {
  offered.clear();
  const std::uint32_t me = state.my_id();
  for (std::uint32_t id : ids) {
    if (has_user(id)) continue;
    if (id == me) {
      if (!query_empty) offered.insert(offered.begin(), Recipient(id));
    } else {
      offered.emplace_back(id);
    }
  }
}

// Expects `entries` to be cleared already, as show_results() does. It lays out one of three views:
// an address that matched nobody, the suggestions for an empty box, or the people found for a
// query.
void SearchField::apply_results(const std::vector<std::uint32_t>& ids, bool) {
  const QString q = query();
  set_results(ids, q.isEmpty());
  const bool email = is_email_address(q);
  // An address nobody was found for becomes a row of its own, ticked if it is already chosen.
  // add_entry() also puts it into `offered`, so Return can pick it.
  if (email && ids.empty()) {
    add_entry(Recipient(0, boost::none, q), chosen_matches(q));
  } else {
    if (q.isEmpty()) {
      for (const Recipient& recipient : std::vector<Recipient>(chosen)) add_entry(recipient, true);
      if (!chosen.empty()) entries->add_separator();
      std::vector<Device> devices = state.devices();
      const std::uint32_t me = state.my_id();
      // With fewer than two devices there is no other one to send to, so the user is offered as a
      // person instead. Id 0 gets no row; it is the id that e-mail recipients carry.
      if (devices.size() < 2) {
        const Recipient myself(me);
        bool taken = std::any_of(chosen.begin(), chosen.end(),
                                 [&myself](const Recipient& r) { return r == myself; });
        if (!taken && me != 0) add_entry(myself, false);
      } else {
        boost::optional<Device> here = state.this_device();
        // Counts the devices inserted so far, which keeps them in their own order ahead of the
        // people: with this device A, others B and C and people P and Q, `offered` becomes B, C,
        // P, Q.
        std::size_t k = 0;
        for (const Device& device : devices) {
          if ((here && device.id == here->id) || chosen_matches(device.id)) continue;
          Recipient own(me, device);
          offered.insert(offered.begin() + static_cast<std::ptrdiff_t>(k++), own);
          add_entry(own, false);
        }
      }
      if (!offered.empty()) entries->add_separator();
    }
    int people = 0;
    for (const Recipient& recipient : std::vector<Recipient>(offered)) {
      // Devices and addresses got their rows above, so they are skipped before the count and do
      // not use up the limit on people.
      if (recipient.device || recipient.email) continue;
      if (people++ == max_results) break;
      add_entry(recipient, false);
    }
  }
  // Also reached when the people found are all chosen already, since set_results() leaves them
  // out.
  if (offered.empty() && !q.isEmpty() && !email && entries->widgets().isEmpty())
    entries->add_widget(make_shared_widget<NoResultsItem>(this), ListWidget::top);
}

// The order of the tests picks the kind of row: a device counts only with the user's own id, an
// address only with another id, and the rest become people. With own id 7, (7, device) is a device
// row, (0, address) an e-mail row and (3) a person.
void SearchField::add_entry(const Recipient& recipient, bool ticked) {
  const std::uint32_t me = state.my_id();
  if (recipient.user_id == me && recipient.device) {
    auto item = make_shared_widget<DeviceItem>(&state.me(), *recipient.device, ticked, this);
    connect(item.get(), &DeviceItem::device_selected, this, &SearchField::select_device);
    connect(item.get(), &DeviceItem::device_deselected, this, &SearchField::unselect_device);
    entries->add_widget(item, ListWidget::bottom);
  } else if (recipient.email && recipient.user_id != me) {
    auto item = make_shared_widget<EmailItem>(*recipient.email, ticked, this);
    connect(item.get(), &EmailItem::email_selected, this, &SearchField::select_email);
    connect(item.get(), &EmailItem::email_deselected, this, &SearchField::unselect_email);
    entries->add_widget(item, ListWidget::bottom);
    // Puts the address first among the candidates, where confirm() looks.
    offered.insert(offered.begin(), recipient);
  } else {
    auto item = make_shared_widget<UserItem>(&state.user(recipient.user_id), ticked, this);
    connect(item.get(), &UserItem::selected, this, &SearchField::select_user);
    connect(item.get(), &UserItem::deselected, this, &SearchField::unselect_user);
    entries->add_widget(item, ListWidget::bottom);
  }
}

namespace {

// Ordered by user id, each recipient once (an earlier one that equals a
// later one wins).
std::vector<Recipient> ordered(std::vector<Recipient> recipients) {
  std::stable_sort(recipients.begin(), recipients.end());
  std::vector<Recipient> kept;
  for (const Recipient& r : recipients) {
    // Compared with all the kept ones and not just the last: equal recipients need not be
    // neighbours after sorting, as different addresses share user id 0.
    bool seen = std::any_of(kept.begin(), kept.end(),
                            [&r](const Recipient& earlier) { return earlier == r; });
    if (!seen) kept.push_back(r);
  }
  return kept;
}

}  // namespace

// Replaces the whole selection and signals even if the new one equals the old.
void SearchField::set_selection(const std::vector<Recipient>& recipients) {
  chosen = ordered(recipients);
  reset(false);
  Q_EMIT selection_changed();
}

bool SearchField::select(const Recipient& recipient) {
  VIMO_LOG(3, "choosing %s", recipient);
  const std::size_t before = chosen.size();
  chosen.push_back(recipient);
  chosen = ordered(chosen);
  // `chosen` held no duplicates before, so the size tells whether the recipient was new: 2 become
  // 3 and stay 3 for a new one, but shrink back to 2 for a known one, which then leaves the box
  // and the listeners alone.
  bool changed = chosen.size() != before;
  if (changed) {
    reset(false);
    Q_EMIT selection_changed();
  }
  return changed;
}

bool SearchField::unselect(const Recipient& recipient) {
  VIMO_LOG(3, "dropping %s", recipient);
  auto found = std::find_if(chosen.begin(), chosen.end(),
                            [&recipient](const Recipient& r) { return recipient == r; });
  if (found == chosen.end()) return false;
  chosen.erase(found);
  // The ticks are drawn from `chosen`, so the rows are rebuilt after the removal and before
  // listeners are told.
  reset(false);
  Q_EMIT selection_changed();
  return true;
}

void SearchField::select_user(quint32 id) {
  VIMO_LOG(2, "user %s chosen", id);
  select(Recipient(id));
}

void SearchField::unselect_user(quint32 id) {
  VIMO_LOG(2, "user %s dropped", id);
  unselect(Recipient(id));
}

void SearchField::select_email(const QString& email) { select(Recipient(0, boost::none, email)); }

void SearchField::unselect_email(const QString& email) {
  unselect(Recipient(0, boost::none, email));
}

void SearchField::select_device(quint32, const QString& id) {
  VIMO_LOG(2, "device chosen");
  // The row knows just the id, so the record is looked up again; if the state has no such device,
  // nothing is chosen.
  if (boost::optional<Device> device = state.device(id)) select(Recipient(state.my_id(), device));
}

void SearchField::unselect_device(quint32, const QString& id) {
  VIMO_LOG(2, "device dropped");
  if (boost::optional<Device> device = state.device(id)) unselect(Recipient(state.my_id(), device));
}

// On an empty box Return drops the first chosen recipient; otherwise it picks the first candidate.
// With users 3 and 9 chosen and nothing typed, it drops 3. Copies are passed because select() and
// unselect() change the very lists these elements sit in.
void SearchField::confirm() {
  if (!chosen.empty() && query().isEmpty()) {
    unselect(Recipient(chosen.front()));
  } else if (!offered.empty()) {
    select(Recipient(offered.front()));
  }
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit) {
    if (event->type() == QEvent::FocusIn) Q_EMIT focus_in();
    if (event->type() == QEvent::FocusOut) Q_EMIT focus_out();
  }
  // The base does not consume the event, so the box still handles its own focus change.
  return QWidget::eventFilter(watched, event);
}

// Gets keys when the field itself has the keyboard, for instance after Escape, and those that the
// box ignored.
void SearchField::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      Q_EMIT up();
      return;
    case Qt::Key_Down:
      Q_EMIT down();
      return;
    case Qt::Key_Return:
      Q_EMIT return_pressed();
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void SearchField::focusInEvent(QFocusEvent* event) {
  if (event->reason() != Qt::OtherFocusReason) edit->setFocus(Qt::OtherFocusReason);
  QWidget::focusInEvent(event);
}

void SearchField::enterEvent(QEnterEvent* event) {
  // The pointer brings the keyboard to the box, keeping what was typed;
  // it does not take the keyboard from another text being typed.
  QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr || focused == this || !qobject_cast<QLineEdit*>(focused))
    edit->setFocus(Qt::OtherFocusReason);
  QWidget::enterEvent(event);
}

void SearchField::hideEvent(QHideEvent* event) {
  // Emptied without a search: a hide may be the window's destruction,
  // when no row may be made any more. The next show searches afresh.
  {
    // Blocks the box's signals, as textChanged would run search() and make rows. The chosen
    // recipients are kept.
    const QSignalBlocker quiet(edit);
    edit->setText(QString());
  }
  stale = true;
  state.cancel_search();
  QWidget::hideEvent(event);
}

void SearchField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!stale) return;
  stale = false;
  // Reads the box instead of assuming it is empty, since set_text() may have filled it while the
  // field was hidden.
  search(edit->text());
}

}  // namespace vorn
