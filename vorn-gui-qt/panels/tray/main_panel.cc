/*
 * Builds the panel's home page and its header bar, and keeps tabs, list and header on the same
 * page. State's signals feed the two lists and the two tab counts. A tab's activation goes through
 * show_transactions() or show_links() into the watched value; changed() reads that value back,
 * selects the matching tab and passes the number to the header, which swaps its right button to
 * suit. Dropped local paths leave through files_dropped and are not stored here.
 */
#include "vorn-gui-qt/panels/tray/main_panel.hh"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/panels/lists/link_list_view.hh"
#include "vorn-gui-qt/panels/lists/transaction_list_view.hh"
#include "vorn-gui-qt/panels/send/local_paths.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"
#include "vorn-gui-qt/toolkit/widgets/page_indicator.hh"
#include "vorn-gui-qt/toolkit/widgets/tab.hh"

VIMO_LOG_COMPONENT("vorn.MainPanel");

namespace vorn {

using panel_texts::text;

const QString MainPanelHeader::menu_picture = QStringLiteral(":/main/gear");
const QString MainPanelHeader::send_picture = QStringLiteral(":/main/transfer");
const QString MainPanelHeader::link_picture = QStringLiteral(":/main/link");

MainPanelHeader::MainPanelHeader(QWidget* parent)
    : GradientBar(parent),
      WatchedValue(0),
      settings(new IconButton(menu_picture, this)),
      page(new IconButton(send_picture, this)) {
  // The Ignored width drops the size hint, so the bar takes whatever width its place gives it; the
  // height stays at the hint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  settings->setObjectName(QStringLiteral("menu-button"));
  page->setObjectName(QStringLiteral("page-button"));
  settings->setToolTip(text(panel_texts::settings_tip));
  settings->setAccessibleName(text(panel_texts::settings_tip));
  page->setToolTip(text(panel_texts::send_tip));
  page->setAccessibleName(text(panel_texts::send_tip));
  bar_layout()->addWidget(settings);
  bar_layout()->addStretch(0);
  bar_layout()->addWidget(page);
}

// Turns the right button into the one for the page: 0 gives the send picture, 1 the link picture,
// with the matching tooltip and accessible name. Another value leaves the button as it was.
void MainPanelHeader::changed() {
  switch (get()) {
    case 0:
      page->set_picture(send_picture);
      page->setToolTip(text(panel_texts::send_tip));
      page->setAccessibleName(text(panel_texts::send_tip));
      break;
    case 1:
      page->set_picture(link_picture);
      page->setToolTip(text(panel_texts::link_tip));
      page->setAccessibleName(text(panel_texts::link_tip));
      break;
    default:
      return;
  }
  update();
}

// The initialisers run in the order the members are declared, so state and page_indicator are set
// before the lists and tabs that use them.
MainPanel::MainPanel(State* hub, QWidget* parent)
    : Panel(new MainPanelHeader, parent),
      WatchedValue(0),
      state(hub),
      page_indicator(new PageIndicator(this)),
      transaction_list(new TransactionListView(state, this)),
      transfers(page_indicator->add_page(text(panel_texts::transfers_tab), transaction_list)),
      link_list(new LinkListView(state, this)),
      link_tab(page_indicator->add_page(text(panel_texts::links_tab), link_list)) {
  setObjectName(QStringLiteral("main-panel"));
  setAccessibleName(text(panel_texts::main_panel_name));
  setAcceptDrops(true);
  transfers->setObjectName(QStringLiteral("transfers-tab"));
  transfers->setAccessibleName(text(panel_texts::transfers_tab));
  link_tab->setObjectName(QStringLiteral("links-tab"));
  link_tab->setAccessibleName(text(panel_texts::links_tab));
  connect(state, &State::transaction_added, transaction_list,
          &TransactionListView::add_transaction);
  connect(state, &State::transaction_status_changed, transaction_list,
          &TransactionListView::on_transaction_updated);
  connect(state, &State::link_added, link_list, &LinkListView::add_link);
  connect(state, &State::acceptable_count_changed, transfers, &Tab::set_count);
  // The signal reports later changes, so the count so far is read once here; the links tab does
  // the same below.
  transfers->set_count(state->acceptable_count());
  connect(transfers, &Tab::activated, this, &MainPanel::show_transactions);
  connect(state, &State::unfinished_link_count_changed, link_tab, &Tab::set_count);
  link_tab->set_count(state->unfinished_link_count());
  connect(link_tab, &Tab::activated, this, &MainPanel::show_links);
}

MainPanelHeader* MainPanel::header() const {
  // The cast holds because the constructor hands Panel a MainPanelHeader.
  return static_cast<MainPanelHeader*>(Panel::header());
}

void MainPanel::print(std::ostream& out) const { out << "MainPanel"; }

void MainPanel::show_transactions() { set(0); }

void MainPanel::show_links() { set(1); }

void MainPanel::changed() {
  switch (get()) {
    case 0:
      transfers->select();
      break;
    case 1:
      link_tab->select();
      break;
    default:
      break;
  }
  header()->set(get());
}

// Accepts every key, so none goes on to the parent widget. TrayPanel's event filter on this panel
// sees keys first and keeps Escape and S from arriving here.
void MainPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Right) page_indicator->next();
  if (event->key() == Qt::Key_Left) page_indicator->previous();
  event->accept();
}

void MainPanel::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers a drop only where the drag was accepted, so this decides which drags can reach
  // dropEvent().
  if (has_local_path(event->mimeData())) event->acceptProposedAction();
}

void MainPanel::dropEvent(QDropEvent* event) {
  const QList<QByteArray> paths = local_paths(event->mimeData());
  // With no local path in the data the drop stays unaccepted and no signal goes out.
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  VIMO_LOG(2, "%s: %s dropped", *this, paths.size());
  Q_EMIT files_dropped(paths);
}

void MainPanel::showEvent(QShowEvent* event) {
  page_indicator->show();
  Panel::showEvent(event);
}

}  // namespace vorn
