#pragma once
// The main panel's page of transfers.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include <QString>
#include <QWidget>

#include "vimo/core/printable.hh"

namespace vorn {

class ListWidget;
class State;
class TransactionItem;
class TransactionModel;

/// TransactionPopup names which short popup a change of a transfer on this
/// device raises.
struct TransferNotice {
  QString title;
  QString text;
};

/// The popup a transfer in its current state raises on this device; an
/// empty title when it raises none.
TransferNotice transfer_notice(const TransactionModel& model);

/// TransactionListView lists the user's transfers, newest on top, one
/// TransactionItem each, at most four rows in view; a placeholder while
/// there are none. It raises the incoming-transfer popup for a new
/// transfer this user may accept, and short popups when a transfer of
/// this device ends. Items are never removed.
class TransactionListView : public QWidget, public vimo::Printable {
  Q_OBJECT

 public:
  static constexpr int max_rows = 4;
  static constexpr int notice_ms = 1500;

  TransactionListView(State* state, QWidget* parent = nullptr);
  ~TransactionListView() override;

  ListWidget* list() const { return rows; }
  /// The item of transaction `id`, or null.
  TransactionItem* item(std::uint32_t id) const;
  std::size_t item_count() const { return items.size(); }
  void print(std::ostream& out) const override;

 Q_SIGNALS:
  void item_added(TransactionItem* item);

 public Q_SLOTS:
  void add_item(TransactionModel* model, bool initial = false);
  void add_transaction(std::uint32_t id);
  void on_transaction_updated(std::uint32_t id);

 private:
  State* hub;
  ListWidget* rows;
  std::unordered_map<std::uint32_t, std::shared_ptr<TransactionItem>> items;
};

}  // namespace vorn
