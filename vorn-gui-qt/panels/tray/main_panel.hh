#pragma once
// The tray panel's home: the transfers and the links.
#include <QByteArray>
#include <QList>
#include <QString>

#include "vorn-gui-qt/toolkit/meta/watched_value.hh"
#include "vorn-gui-qt/toolkit/painting/gradient_bar.hh"
#include "vorn-gui-qt/toolkit/windows/panel.hh"

namespace vorn {

class IconButton;
class LinkListView;
class PageIndicator;
class State;
class Tab;
class TransactionListView;

/// MainPanelHeader is the red bar over the main panel: the menu button on
/// the left, on the right the button that starts a send (on the transfers
/// page) or a link (on the links page). Its value is the page shown.
class MainPanelHeader : public GradientBar, public WatchedValue {
 public:
  static const QString menu_picture;
  static const QString send_picture;
  static const QString link_picture;

  explicit MainPanelHeader(QWidget* parent = nullptr);

  IconButton* settings_button() const { return settings; }
  IconButton* page_button() const { return page; }

 protected:
  void changed() override;

 private:
  IconButton* settings;
  IconButton* page;
};

/// MainPanel is what the tray icon opens: the header, two tabs with the
/// number of transfers waiting for the user and of links under way, and
/// the transfer list or the link list under them. Left and Right switch
/// the page. Its value is the page: 0 transfers, 1 links. Files and
/// folders dropped on it are handed on (`files_dropped`), as its empty
/// list asks.
class MainPanel : public Panel, public WatchedValue {
  Q_OBJECT

 public:
  MainPanel(State* state, QWidget* parent = nullptr);

  MainPanelHeader* header() const override;
  PageIndicator* pages() const { return page_indicator; }
  TransactionListView* transactions() const { return transaction_list; }
  LinkListView* links() const { return link_list; }
  Tab* transactions_tab() const { return transfers; }
  Tab* links_tab() const { return link_tab; }

  void print(std::ostream& out) const override;

 Q_SIGNALS:
  /// Local files or folders were dropped on the panel.
  void files_dropped(const QList<QByteArray>& paths);

 public Q_SLOTS:
  void show_transactions();
  void show_links();

 protected:
  void changed() override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  State* state;
  PageIndicator* page_indicator;
  TransactionListView* transaction_list;
  Tab* transfers;
  LinkListView* link_list;
  Tab* link_tab;
};

}  // namespace vorn
