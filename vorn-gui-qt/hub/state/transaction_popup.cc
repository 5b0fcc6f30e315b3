#include "vorn-gui-qt/hub/state/transaction_popup.hh"

#include <algorithm>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/models/transaction_model.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/resources/texts.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/wrapped_text.hh"

VIMO_LOG_COMPONENT("vorn.TransactionPopup");

namespace vorn {

namespace {

/// %1: the sender's name, %2: the file's name or the count text.
constexpr const char* sentence_pattern =
    QT_TRANSLATE_NOOP("vorn::TransactionPopup", "%1 wants to send you %2");
/// %1: how many files.
constexpr const char* count_pattern = QT_TRANSLATE_NOOP("vorn::TransactionPopup", "%1 files");
constexpr const char* accept_caption = QT_TRANSLATE_NOOP("vorn::TransactionPopup", "OK");
constexpr const char* later_caption = QT_TRANSLATE_NOOP("vorn::TransactionPopup", "Later");

// The buttons' boxes; their colours are the styles'.
const char* const accept_box = "font-weight: bold; padding: 0px 18px;";
const char* const later_box = "padding: 0px 18px;";

const QColor badge_ink(0x8b, 0x8b, 0x83);

QString tr(const char* text) { return QCoreApplication::translate("vorn::TransactionPopup", text); }

QPushButton* make_button(const char* caption, const styles::ButtonColours& colours, const char* box,
                         QWidget* parent) {
  auto* button = new QPushButton(tr(caption), parent);
  button->setFocusPolicy(Qt::NoFocus);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  button->setStyleSheet(styles::button_sheet(colours, QString::fromLatin1(box)));
  return button;
}

}  // namespace

const QString TransactionPopup::badge_path = QStringLiteral(":/main/transfer@2x");

TransactionPopup::TransactionPopup(TransactionModel* transaction, QWidget*)
    : Popup(timeout_ms, nullptr),
      transaction_(transaction),
      id_(transaction ? transaction->id() : 0),
      text_(new QLabel(this)),
      accept_(make_button(accept_caption, styles::popup_accept_button, accept_box, this)),
      later_(make_button(later_caption, styles::popup_later_button, later_box, this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(margin, 0, 0, 0);
  row->setSpacing(spacing);

  auto* picture_column = new QVBoxLayout;
  picture_column->setContentsMargins(0, margin, 0, picture_bottom);
  picture()->setFixedSize(canvas_width, canvas_height);
  picture_column->addWidget(picture(), 0, Qt::AlignTop);
  row->addLayout(picture_column, 0);
  row->addSpacing(spacing);

  auto* text_column = new QVBoxLayout;
  text_column->setContentsMargins(0, margin, 0, 0);
  QString sender = transaction ? transaction->peer()->fullname() : QString();
  text_->setText(sentence(sender, transaction ? transaction->files() : QVector<QString>()));
  // An offer from someone not known yet comes before their record: the
  // sentence takes their name once it is there.
  if (transaction)
    connect(transaction->peer(), &UserModel::updated, text_, [this, transaction] {
      text_->setText(sentence(transaction->peer()->fullname(), transaction->files()));
    });
  styles::panel_text.apply(text_);
  plain_text::make_plain(text_);
  text_->setWordWrap(true);
  text_column->addWidget(text_, 1, Qt::AlignTop);
  text_column->addStretch();
  row->addLayout(text_column, 1);

  auto* buttons = new QVBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  buttons->addWidget(accept_);
  buttons->addWidget(later_);
  connect(accept_, &QPushButton::clicked, this, &TransactionPopup::activate);
  connect(accept_, &QPushButton::clicked, this, &QWidget::close);
  connect(later_, &QPushButton::clicked, this, &QWidget::close);
  if (transaction)
    connect(transaction, &TransactionModel::updated, this, &TransactionPopup::close_once_decided);
  row->addLayout(buttons, 0);

  fit_height();
  fit_sentence();
  VIMO_LOG(2, "popup for transaction %s", id_);
}

TransactionPopup::~TransactionPopup() = default;

void TransactionPopup::fit_height() {
  // The sentence wraps: the height is the one its lines need at the fixed
  // width (the layout's minimum alone cuts a long sentence).
  resize(popup_width, std::max(minimumSizeHint().height(), heightForWidth(popup_width)));
  layout()->activate();
}

void TransactionPopup::fit_sentence() {
  // A word wider than the text column (a long file name without spaces)
  // cannot wrap: its middle gives way, and the whole sentence is the
  // label's tooltip.
  const int room = text_->contentsRect().width();
  const QFontMetrics metrics = text_->fontMetrics();
  const QString whole = text_->text();
  QStringList words = whole.split(QLatin1Char(' '));
  bool elided = false;
  for (QString& word : words)
    if (metrics.horizontalAdvance(word) > room) {
      word = metrics.elidedText(word, Qt::ElideMiddle, room);
      elided = true;
    }
  if (elided) {
    VIMO_LOG(3, "popup for transaction %s: a word shortened", id_);
    text_->setText(words.join(QLatin1Char(' ')));
    text_->setToolTip(plain_text::composed_tip(whole));
  }
  // A lone last word takes the one before it along; the room it leaves
  // stays the label's, so the buttons keep their width.
  const int kept = width_without_lone_word(text_->text(), text_->font(), room);
  if (kept < room) text_->setContentsMargins(0, 0, room - kept, 0);
  if (elided || kept < room) fit_height();
}

QString TransactionPopup::sentence(const QString& sender, const QVector<QString>& files) {
  QString what = files.size() == 1 ? plain_text::inline_text(files.front(), max_name_length)
                                   : tr(count_pattern).arg(static_cast<qint64>(files.size()));
  return tr(sentence_pattern).arg(plain_text::inline_text(sender, max_name_length), what);
}

// A transfer taken, declined or ended elsewhere (by the device it was sent
// to, another of the person's devices or the sender) asks nothing any more.
void TransactionPopup::close_once_decided() {
  if (!transaction_ || transaction_->status() <= status::waiting_acceptance) return;
  VIMO_LOG(2, "transaction %s was decided: its popup goes", id_);
  close();
}

void TransactionPopup::activate() {
  if (!transaction_) {
    VIMO_LOG(2, "transaction %s is gone: nothing to ask for", id_);
    return;
  }
  Q_EMIT activated(id_);
}

void TransactionPopup::paintEvent(QPaintEvent* event) {
  if (canvas_.isNull()) compose();
  Popup::paintEvent(event);
}

void TransactionPopup::compose() {
  QPixmap mask(avatar_side, avatar_side);
  mask.fill(Qt::transparent);
  {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(0, 0, avatar_side - 1, avatar_side - 1);
  }
  canvas_ = QPixmap(canvas_width, canvas_height);
  canvas_.fill(Qt::transparent);
  QPainter painter(&canvas_);
  painter.setRenderHint(QPainter::Antialiasing);
  // A transfer whose model went, or a sender whose picture cannot be
  // read, still shows a person: the picture of someone who gave none.
  QPixmap avatar = transaction_ ? transaction_->peer()->avatar() : QPixmap();
  if (avatar.isNull()) avatar.load(resources::texts::default_avatar);
  if (!avatar.isNull()) {
    painter.drawPixmap(
        0, 0,
        avatar.scaled(avatar_side, avatar_side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawPixmap(0, 0, mask);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  QPixmap badge(badge_side, badge_side);
  badge.fill(Qt::transparent);
  {
    QPainter badge_painter(&badge);
    badge_painter.setRenderHint(QPainter::Antialiasing);
    badge_painter.setPen(strip_color);
    badge_painter.setBrush(strip_color);
    badge_painter.drawEllipse(0, 0, badge_side - 1, badge_side - 1);
    QPixmap mark(badge_path);
    // The bundle's "@2x" picture comes with a device pixel ratio of 2: drawn
    // as it is, it would take half the badge.
    mark.setDevicePixelRatio(1.0);
    if (!mark.isNull()) {
      // The send picture is drawn white for the panel's red header: on
      // the light badge it takes the grey of the panel's other pictures.
      QPainter ink(&mark);
      ink.setCompositionMode(QPainter::CompositionMode_SourceIn);
      ink.fillRect(mark.rect(), badge_ink);
      ink.end();
      int offset = (badge_side - badge_picture_side) / 2;
      badge_painter.drawPixmap(offset, offset,
                               mark.scaled(badge_picture_side, badge_picture_side,
                                           Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
  }
  painter.drawPixmap(badge_x, badge_y, badge);
  painter.end();
  picture()->setPixmap(canvas_);
  picture()->updateGeometry();
}

}  // namespace vorn
