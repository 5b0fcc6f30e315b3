#pragma once
// The main panel's page of links.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include <QPointer>
#include <QWidget>

#include "vimo/core/printable.hh"

namespace vorn {

class LinkItem;
class LinkModel;
class ListWidget;
class State;
class StorageNotice;

/// LinkListView lists the user's links, newest on top, one LinkItem each,
/// at most four rows in view; a placeholder while there are none (also
/// again once the last one was deleted). A deleted link leaves the list
/// with a storage notice; a link of this device that became ready puts
/// its address on the clipboard and says so.
class LinkListView : public QWidget, public vimo::Printable {
  Q_OBJECT

 public:
  static constexpr int max_rows = 4;
  static constexpr int copied_ms = 2500;

  LinkListView(State* state, QWidget* parent = nullptr);
  ~LinkListView() override;

  ListWidget* list() const { return rows; }
  LinkItem* item(std::uint32_t id) const;
  std::size_t item_count() const { return items.size(); }
  StorageNotice* storage_notice() const;
  void print(std::ostream& out) const override;

 public Q_SLOTS:
  void add_item(LinkModel* model);
  void add_link(std::uint32_t id);
  void on_link_removed();
  void copy_link(std::uint32_t id);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  /// While the storage notice shows, the list leaves it the bottom of the
  /// view, so that it covers neither a row nor the empty list's words.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  /// The layout's bottom margin: the notice's height while it shows.
  void make_room_for_notice();
  void show_placeholder();

  State* hub;
  ListWidget* rows;
  std::unordered_map<std::uint32_t, std::shared_ptr<LinkItem>> items;
  QPointer<StorageNotice> notice;
};

}  // namespace vorn
