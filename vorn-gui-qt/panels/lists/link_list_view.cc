/*
 * Keeps one LinkItem per listed model in items, keyed by the model's id, and shows the same rows
 * in a ListWidget. Models enter through add_item(), from the constructor's walk or by id through
 * add_link(), and leave when their deleted signal reaches on_link_removed(). An empty items map
 * means the placeholder fills the list, so the code that changes the map also swaps the
 * placeholder in or out. A removal also puts up a storage notice, for which the layout's bottom
 * margin makes room.
 */
#include "vorn-gui-qt/panels/lists/link_list_view.hh"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QVBoxLayout>

#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/link_model.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/panels/lists/link_item.hh"
#include "vorn-gui-qt/panels/lists/placeholder_item.hh"
#include "vorn-gui-qt/panels/lists/storage_notice.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/meta/shared_widget.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

VIMO_LOG_COMPONENT("vorn.LinkListView");

namespace vorn {

using panel_texts::text;

LinkListView::LinkListView(State* state, QWidget* parent)
    : QWidget(parent),
      hub(state),
      rows(new ListWidget(this,
                          ListWidget::Separator{styles::list_colors, ListWidget::separator_inset,
                                                ListWidget::separator_inset},
                          styles::background)) {
  setObjectName(QStringLiteral("link-list"));
  rows->set_max_rows(max_rows);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(rows);
  // Rows go in on top, so the last model of this walk ends up first. The container hands out const
  // elements, while the row and the signal connections need a mutable pointer.
  for (const LinkModel& model : hub->links().get<by_time>())
    add_item(const_cast<LinkModel*>(&model));
  // Tests items and not the hub's links, because add_item() skips deleted models and may have
  // listed none.
  if (items.empty()) show_placeholder();
}

LinkListView::~LinkListView() = default;

StorageNotice* LinkListView::storage_notice() const { return notice.data(); }

void LinkListView::print(std::ostream& out) const { out << "LinkListView"; }

LinkItem* LinkListView::item(std::uint32_t id) const {
  auto found = items.find(id);
  return found == items.end() ? nullptr : found->second.get();
}

void LinkListView::show_placeholder() {
  rows->clear();
  rows->add_widget(make_shared_widget<LinkPlaceholder>(this), ListWidget::bottom);
}

void LinkListView::add_item(LinkModel* model) {
  // A deleted link is not listed (again).
  if (model->is_deleted()) return;
  // With no items yet, the list can hold nothing but the placeholder, which has to go before the
  // first row.
  if (items.empty()) rows->clear();
  // A model may be handed in more than once; UniqueConnection refuses the second connection, so
  // one deletion or one ready link runs its slot once.
  connect(model, &LinkModel::deleted, this, &LinkListView::on_link_removed, Qt::UniqueConnection);
  connect(model, &LinkModel::ready_here, this, &LinkListView::copy_link, Qt::UniqueConnection);
  if (items.count(model->id()) != 0) {
    VIMO_LOG(1, "%s: link %s is listed already", *this, model->id());
    return;
  }
  auto row = make_shared_widget<LinkItem>(model);
  // The row only asks for the deletion. It stays listed until the model emits deleted.
  connect(row.get(), &LinkItem::delete_requested, hub, &State::delete_link);
  rows->add_widget(row, ListWidget::top);
  items[model->id()] = row;
  update();
  updateGeometry();
}

void LinkListView::add_link(std::uint32_t id) {
  LinkModel* model = hub->find_link(id);
  VIMO_ASSERT(model != nullptr);
  add_item(model);
}

// Finds the model through sender(), so it works only as a slot of a model's signal; called
// directly, it returns without doing anything.
void LinkListView::on_link_removed() {
  auto* model = qobject_cast<LinkModel*>(sender());
  if (model == nullptr) return;
  VIMO_LOG(4, "%s: link %s removed", *this, model->id());
  auto found = items.find(model->id());
  if (found != items.end()) {
    // The list is told first, since erasing invalidates found and drops this view's share of the
    // row.
    rows->set_widget_listed(found->second, false);
    items.erase(found);
    if (items.empty()) show_placeholder();
  }
  // A second deletion replaces the notice of the first. Deleting null is harmless, and the
  // QPointer clears itself if the notice goes by other means.
  delete notice.data();
  notice = new StorageNotice(hub, this);
  notice->installEventFilter(this);
  notice->show();
  make_room_for_notice();
}

void LinkListView::make_room_for_notice() {
  // isHidden() is true only for a notice hidden itself, so one in a view that is off screen at the
  // moment still keeps its room.
  const bool shown = notice && !notice->isHidden();
  const int room = shown ? notice->heightForWidth(width() - 2 * StorageNotice::margin) : 0;
  // Takes the larger of the wrapped and the preferred height, which also covers the -1 that
  // heightForWidth() gives by default. With a margin of 10, heights of 60 and 48 give 60 + 20 =
  // 80.
  const int bottom =
      shown ? std::max(room, notice->sizeHint().height()) + 2 * StorageNotice::margin : 0;
  layout()->setContentsMargins(0, 0, 0, bottom);
  updateGeometry();
  if (shown) notice->place();
}

// The call is queued so that the margin is worked out after the hiding is over; if the notice has
// been deleted by then, the null pointer gives a margin of 0.
bool LinkListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == notice.data() && event->type() == QEvent::Hide)
    QMetaObject::invokeMethod(this, &LinkListView::make_room_for_notice, Qt::QueuedConnection);
  return QWidget::eventFilter(watched, event);
}

void LinkListView::copy_link(std::uint32_t id) {
  LinkModel* model = hub->find_link(id);
  VIMO_ASSERT(model != nullptr);
  NotificationStack::instance()->show_message(text(panel_texts::copy_title),
                                              text(panel_texts::copy_text), copied_ms);
  QApplication::clipboard()->setText(model->url().toString(), QClipboard::Clipboard);
}

// The notice is in no layout, so it has to be placed again by hand when the view changes size.
void LinkListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (notice) notice->place();
}

}  // namespace vorn
