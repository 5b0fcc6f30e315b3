#pragma once
// The notification of one incoming transfer.
#include <cstdint>

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVector>

#include "vorn-gui-qt/toolkit/windows/popup.hh"

class QLabel;
class QPushButton;

namespace vorn {

class TransactionModel;

/// TransactionPopup tells of one incoming transfer: the sender's picture
/// cut to a circle with a small badge, one sentence naming the sender and
/// the files, and two buttons. The first asks for the transfer
/// (`activated`, which its users connect to the hub's acceptance), the
/// second only closes. Show it through `NotificationStack::add`.
///
///     auto* popup = new TransactionPopup(&hub.transaction(id));
///     connect(popup, &TransactionPopup::activated, &hub, &State::accept_transaction);
///     NotificationStack::instance()->add(popup);
///
/// The popup never has a parent and outlives its model safely: a model the
/// hub destroyed meanwhile is painted as nobody and activates nothing.
class TransactionPopup : public Popup {
  Q_OBJECT

 public:
  /// The transaction the popup offers.
  std::uint32_t transaction_id() const { return id_; }
  static constexpr int timeout_ms = 10000;
  static constexpr int margin = 12;
  static constexpr int spacing = 12;
  static constexpr int picture_bottom = 19;
  /// The composed picture: the avatar (a circle of `avatar_side`) at the
  /// top, the badge at its bottom right, reaching below it.
  static constexpr int canvas_width = 48;
  static constexpr int canvas_height = 59;
  static constexpr int avatar_side = 48;
  static constexpr int badge_side = 26;
  static constexpr int badge_picture_side = 22;
  static constexpr int badge_x = canvas_width - badge_side;
  static constexpr int badge_y = canvas_height - badge_side;
  static const QString badge_path;
  /// The most characters of the sender's or the file's name in the
  /// sentence: the popup stays a few lines tall.
  static constexpr int max_name_length = 60;

  /// `transaction` is the hub's model; the second argument is not used.
  explicit TransactionPopup(TransactionModel* transaction, QWidget* unused = nullptr);
  ~TransactionPopup() override;

  /// The sentence for a transfer from `sender` of `files`, the names shown
  /// as plain text on one line, isolated and shortened.
  static QString sentence(const QString& sender, const QVector<QString>& files);

  /// The sentence; a word too wide for it is shortened in its middle, and
  /// the whole sentence is then its tooltip.
  QLabel* text() const { return text_; }
  QPushButton* accept_button() const { return accept_; }
  QPushButton* later_button() const { return later_; }

 public Q_SLOTS:
  /// Emits `activated` with the transaction's id.
  void activate();

 Q_SIGNALS:
  void activated(std::uint32_t id);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void compose();
  void close_once_decided();
  void fit_height();
  void fit_sentence();

  QPointer<TransactionModel> transaction_;
  std::uint32_t id_;
  QPixmap canvas_;
  QLabel* text_;
  QPushButton* accept_;
  QPushButton* later_;
};

}  // namespace vorn
