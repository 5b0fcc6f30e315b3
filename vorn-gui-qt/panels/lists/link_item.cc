/*
 * Drives one row of the link list from its LinkModel. The model's status and counter signals run
 * refresh(), which words the subtitle and hands it to update_labels(); that sets the badge and the
 * name's style and decides whether the row listens to the shared ticker. A tick runs
 * update_progress(), which animates the "progress" property from the drawn value to the model's,
 * and set_progress() turns the steps into the name's shade and the bar's length. Separately, the
 * hovered and armed flags, changed by pointer events and delete clicks, decide through
 * show_buttons() whether the buttons or the badge are seen.
 */
#include "vorn-gui-qt/panels/lists/link_item.hh"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/link_model.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/state/notices.hh"
#include "vorn-gui-qt/panels/lists/transaction_item.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/animation/shared_animation.hh"
#include "vorn-gui-qt/toolkit/painting/icon_provider.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"

VIMO_LOG_COMPONENT("vorn.LinkItem");

namespace vorn {

namespace t = panel_texts;
using panel_texts::text;

const QColor LinkItem::bar_color(0x50, 0xD3, 0xED);
const QString LinkItem::delete_picture = QStringLiteral(":/link/delete");
const QString LinkItem::confirm_picture = QStringLiteral(":/link/delete-confirm");
const QString LinkItem::open_picture = QStringLiteral(":/link/edit");
const QString LinkItem::copy_picture = QStringLiteral(":/link/clipboard");

namespace {

constexpr double percent = 100.0;
// The name darkens as the upload goes on: QColor::darker(a * progress + b).
constexpr double darken_a = 40.0;
constexpr double darken_b = 100.0;
// %1, %2, %3: the badge's colour.
const char* const badge_style =
    "QLabel { background-color: rgb(%1, %2, %3); border-radius: 8px; padding: 1px 6px; }";

}  // namespace

// The four labels are held by value and are children of the row as well. That works because
// members are destroyed before the QWidget base: they take themselves off the child list before
// the base deletes what is left there. The buttons, layouts and animation are plain pointers owned
// by that parent link.
LinkItem::LinkItem(LinkModel* model, QWidget* parent)
    : ColoredWidget(parent, Qt::transparent, false),
      link(model),
      layout(new QHBoxLayout(this)),
      icon(this),
      name_style(styles::body),
      name(plain_text::inline_text(model->name()), this),
      subtitle(this),
      badge(this),
      delete_icon(new IconButton(delete_picture, this)),
      edit_icon(new IconButton(open_picture, this)),
      clipboard_icon(new IconButton(copy_picture, this)),
      animation(new QPropertyAnimation(this, "progress", this)) {
  setObjectName(QStringLiteral("link-%1").arg(model->id()));
  delete_icon->setObjectName(QStringLiteral("delete"));
  edit_icon->setObjectName(QStringLiteral("open"));
  clipboard_icon->setObjectName(QStringLiteral("copy"));
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(spacing);
  connect(link, &LinkModel::status_changed, this, &LinkItem::refresh);
  connect(link, &LinkModel::counter_changed, this, &LinkItem::refresh);

  layout->addWidget(&icon);
  layout->addSpacing(icon_gap);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(spacing);
  texts->addStretch();
  plain_text::make_plain(&name);
  name.setToolTip(plain_text::tool_tip(link->name()));
  // Ignored keeps the name's own width out of the layout, so a long name cannot widen the row; the
  // label gets what the stretch factor of the text column leaves it.
  name.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(&name);
  styles::small_grey.apply(&subtitle);
  texts->addWidget(&subtitle);
  texts->addStretch();
  layout->addLayout(texts, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(button_spacing);
  clipboard_icon->setToolTip(text(t::copy_tip));
  clipboard_icon->setAccessibleName(text(t::copy_tip));
  edit_icon->setToolTip(text(t::open_tip));
  edit_icon->setAccessibleName(text(t::open_tip));
  delete_icon->setToolTip(text(t::delete_tip));
  delete_icon->setAccessibleName(text(t::delete_tip));
  buttons->addWidget(clipboard_icon);
  buttons->addWidget(edit_icon);
  buttons->addWidget(delete_icon);
  auto* badge_column = new QVBoxLayout;
  badge_column->setContentsMargins(0, 0, 0, 0);
  badge_column->addStretch();
  styles::inverse.apply(&badge);
  badge.setStyleSheet(QString::fromLatin1(badge_style)
                          .arg(styles::badge_background.red())
                          .arg(styles::badge_background.green())
                          .arg(styles::badge_background.blue()));
  badge_column->addWidget(&badge);
  badge_column->addStretch();
  buttons->addLayout(badge_column);
  // The row's leaveEvent() does not run when the pointer moves from the delete button to another
  // spot in the row, so the button's own Leave has to be watched to disarm it.
  delete_icon->installEventFilter(this);
  layout->addLayout(buttons);

  connect(edit_icon, &QPushButton::clicked, this, &LinkItem::open_in_browser);
  connect(delete_icon, &QPushButton::clicked, this, &LinkItem::on_delete_clicked);
  connect(clipboard_icon, &QPushButton::clicked, this, &LinkItem::copy_to_clipboard);

  // The animation lasts as long as the ticker's period and runs linearly, so one stretch ends
  // about when the next tick starts another and the bar moves evenly.
  animation->setDuration(period_ms);
  animation->setEasingCurve(QEasingCurve::Linear);
  animation->setEndValue(0.0f);

  // The first fill comes last, as refresh() writes to labels and buttons that must be set up by
  // then.
  show_buttons(false);
  refresh();
}

LinkItem::~LinkItem() = default;

void LinkItem::print(std::ostream& out) const { out << "LinkItem(" << *link << ")"; }

// The width is the base's, but the height follows the layout, so the row is as tall as its picture
// and texts need.
QSize LinkItem::sizeHint() const {
  return QSize(ColoredWidget::sizeHint().width(), layout->sizeHint().height());
}

void LinkItem::refresh() {
  icon.setPixmap(IconProvider::instance()
                     ->icon_for(link->name())
                     .scaled(icon_side, icon_side, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  QString line;
  if (link->is_done()) {
    QString date = time_text(link->created().toLocalTime(), QDateTime::currentDateTime(),
                             t::link_today_format, t::link_older_format);
    line = QString::fromUtf8(t::link_done).arg(format_byte_size(link->size()), date);
  } else {
    // The cast drops the fraction: a progress of 0.999 reads as 99, so 100 is not shown before the
    // progress reaches 1.
    line = text(t::link_progress).arg(static_cast<int>(link->progress() * percent));
  }
  update_labels(line);
}

// Runs from refresh() and again on every tick, so what it does must bear repeating. A status that
// is neither failed nor finished leaves name_style as it was.
void LinkItem::update_labels(const QString& line) {
  subtitle.setText(line);
  badge.setText(QString::fromUtf8(t::link_badge).arg(link->counter()));
  if (link->has_failed())
    name_style = styles::error;
  else if (link->status() == status::finished)
    name_style = styles::body;
  // The row holds the ticker only from the transfer's start until the link is done. The null check
  // keeps repeated calls from connecting twice, which would run update_progress() twice a tick.
  // The explicit disconnect is needed because other rows may keep the same timer alive after this
  // one lets go of it.
  if (link->status() == status::transferring) {
    if (!ticker) {
      ticker = shared_ticker(period_ms);
      tick = connect(ticker.get(), &QTimer::timeout, this, &LinkItem::update_progress);
    }
  } else if (link->is_done() && ticker) {
    disconnect(tick);
    ticker.reset();
  }
  // The name is filled in here only if the model had none when the row was built; a label that
  // already has text is left alone.
  if (name.text().isEmpty()) name.setText(plain_text::inline_text(link->name()));
  apply_name_style(name_style.color);
  // A row that changed while the pointer is over it offers what now fits.
  if (hovered) show_buttons(true);
  update();
}

// Changes the colour on a copy, so name_style keeps the base colour. set_progress() relies on
// this: it darkens from the base each time, and the steps do not add up to black.
void LinkItem::apply_name_style(const QColor& color) {
  TextStyle shown = name_style;
  shown.color = color;
  shown.apply(&name);
}

QColor LinkItem::name_color() const { return name.palette().color(QPalette::WindowText); }

// Starts from the value the animation has reached, or from the drawn one if it has none, so the
// bar goes on from where it stands instead of jumping.
void LinkItem::update_progress() {
  const float current =
      animation->currentValue().isValid() ? animation->currentValue().toFloat() : drawn_progress;
  const float target = link->progress();
  update_labels(text(t::link_tick).arg(static_cast<int>(target * percent)));
  VIMO_LOG(3, "%s: progress %s to %s", *this, current, target);
  // start() does nothing on a running animation, so it is stopped before it gets its new range.
  animation->stop();
  animation->setStartValue(current);
  animation->setEndValue(target);
  animation->start();
  update();
}

// The animation writes here through the "progress" property. At 0.5 the factor is 40 * 0.5 + 100 =
// 120, which makes the colour 1.2 times darker; at 0 it is 100 and leaves the colour unchanged.
void LinkItem::set_progress(float value) {
  drawn_progress = value;
  const int factor = static_cast<int>(darken_a * value + darken_b);
  apply_name_style(name_style.color.darker(factor));
  update();
}

// The base paints first so that the bar lies on top; a link that is done has no bar.
void LinkItem::paintEvent(QPaintEvent* event) {
  ColoredWidget::paintEvent(event);
  if (link->is_done()) return;
  QPainter painter(this);
  painter.setPen(bar_color);
  painter.setBrush(bar_color);
  // The corners of a QRect are inclusive, hence the - 1: a width of 300 at progress 0.5 gives
  // right = 149, a rectangle of 150 pixels. At progress 0 it is -1 and nothing is drawn.
  const int right = static_cast<int>(width() * drawn_progress) - 1;
  if (right >= 0)
    painter.drawRect(QRect(QPoint(0, height() - bar_height), QPoint(right, height() - 1)));
}

// Buttons and badge take turns in the same place. Copy and open also need an address, a link that
// has not failed and a delete button that is not armed.
void LinkItem::show_buttons(bool shown) {
  const bool can_share = shown && !link->has_failed() && !link->url().isEmpty() && !armed;
  clipboard_icon->setVisible(can_share);
  edit_icon->setVisible(can_share);
  // Any link, also a failed one, can be deleted from its row.
  delete_icon->setVisible(shown);
  badge.setVisible(!shown);
}

void LinkItem::enterEvent(QEnterEvent* event) {
  ColoredWidget::enterEvent(event);
  hovered = true;
  show_buttons(true);
}

// Leaving the row also disarms the delete button, so a half-made deletion does not wait for the
// pointer's next visit.
void LinkItem::leaveEvent(QEvent* event) {
  ColoredWidget::leaveEvent(event);
  hovered = false;
  armed = false;
  delete_icon->set_picture(delete_picture);
  show_buttons(false);
}

// The first click arms the button, swaps its picture and hides copy and open; the second disarms
// it and emits the request. The signal goes out last, when the row's own state is in order again,
// and no member is used after it.
void LinkItem::on_delete_clicked() {
  VIMO_LOG(2, "%s: delete clicked", *this);
  armed = !armed;
  if (armed) {
    delete_icon->set_picture(confirm_picture);
    edit_icon->hide();
    clipboard_icon->hide();
  } else {
    delete_icon->set_picture(delete_picture);
    show_buttons(hovered);
    Q_EMIT delete_requested(link->id());
  }
}

// Disarms when the pointer leaves the armed button and, as the row is usually still hovered,
// brings copy and open back. The event is passed on, so the button still handles its own Leave.
bool LinkItem::eventFilter(QObject* watched, QEvent* event) {
  if (watched == delete_icon && event->type() == QEvent::Leave && armed) {
    armed = false;
    delete_icon->set_picture(delete_picture);
    show_buttons(hovered);
  }
  return ColoredWidget::eventFilter(watched, event);
}

void LinkItem::copy_to_clipboard() {
  VIMO_LOG(2, "%s: copy", *this);
  QApplication::clipboard()->setText(link->url().toString(), QClipboard::Clipboard);
  QToolTip::showText(clipboard_icon->mapToGlobal(QPoint(0, 0)), text(t::copied_tip));
}

void LinkItem::open_in_browser() {
  VIMO_LOG(2, "%s: open", *this);
  notices::open_page(link->url(true));
}

}  // namespace vorn
