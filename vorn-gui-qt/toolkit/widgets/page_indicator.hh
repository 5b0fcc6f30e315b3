#pragma once
// The row of page tabs above a paged view.

#include <vector>

#include <QHBoxLayout>
#include <QString>
#include <QVector>
#include <QWidget>

#include "vimo/core/printable.hh"

namespace vorn {

class Tab;

/// PageIndicator is a tab strip: one `Tab` per page set, side by side with
/// equal widths, exactly one of them current once a tab exists. The owner
/// adds the pages once and moves the selection with `next`, `previous`
/// and `select_first`; a click on a tab makes it current.
///
///     Tab* transfers = strip->add_page(tr("Transfers"), transactions_view);
///     connect(transfers, &Tab::activated, this, &MainPanel::show_transactions);
class PageIndicator : public QWidget, public vimo::Printable {
  Q_OBJECT

 public:
  static constexpr int preferred_width = 320;
  static constexpr int tab_height = 36;

  explicit PageIndicator(QWidget* parent = nullptr);

  /// Adds a tab for the pages; the first tab added stays current, later
  /// ones start inactive.
  Tab* add_page(const QString& title, const QVector<QWidget*>& pages);
  Tab* add_page(const QString& title, QWidget* page);

  /// Makes the tab current and activates it, also when it already was
  /// (its pages show again and it signals `activated` again).
  void set_current(Tab* tab);
  bool is_current(const Tab* tab) const { return tab != nullptr && tab == current; }
  Tab* current_tab() const { return current; }
  /// The current tab's position; the number of tabs when none is current.
  int current_index() const;
  int tab_count() const { return static_cast<int>(tabs.size()); }
  const std::vector<Tab*>& all_tabs() const { return tabs; }

  QSize sizeHint() const override;
  void print(std::ostream& out) const override;

 public Q_SLOTS:
  /// The following tab, wrapping around; nothing without tabs.
  void next();
  /// The preceding tab, wrapping around; nothing without tabs.
  void previous();
  /// The first tab; nothing without tabs.
  void select_first();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QHBoxLayout* layout;
  std::vector<Tab*> tabs;
  Tab* current = nullptr;
};

}  // namespace vorn
