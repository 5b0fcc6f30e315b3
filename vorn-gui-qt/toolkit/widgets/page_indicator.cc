/*
 * Keeps a row of tabs and the one that is current. Clicks, next, previous, select_first and the
 * show event all end in set_current, which deactivates the other tabs when the selection changes
 * and then activates the chosen one. The tabs do the showing and hiding of pages themselves.
 */
#include "vorn-gui-qt/toolkit/widgets/page_indicator.hh"

#include <algorithm>
#include <ostream>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/toolkit/widgets/tab.hh"

VIMO_LOG_COMPONENT("vorn.PageIndicator");

namespace vorn {

PageIndicator::PageIndicator(QWidget* parent) : QWidget(parent), layout(new QHBoxLayout(this)) {
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setContentsMargins(0, 0, 0, 0);
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Ignored);
}

Tab* PageIndicator::add_page(const QString& title, const QVector<QWidget*>& pages) {
  VIMO_LOG(2, "%s adds the page %s", *this, title.toStdString());
  auto* tab = new Tab(this, title, pages);
  tabs.push_back(tab);
  layout->addWidget(tab);
  // set_current skips its deactivating loop when the first tab is current already, so a later
  // tab's pages must be hidden here.
  if (tabs.size() >= 2) tab->deactivate();
  // Each added page selects the first tab again, which also emits its activated signal again.
  set_current(tabs.front());
  return tab;
}

Tab* PageIndicator::add_page(const QString& title, QWidget* page) {
  return add_page(title, QVector<QWidget*>{page});
}

void PageIndicator::set_current(Tab* tab) {
  VIMO_LOG(2, "%s makes %s current", *this,
           tab == nullptr ? std::string("nothing") : tab->stringify());
  if (tab == nullptr) return;
  if (tab != current) {
    // The others go first: a page shared by two tabs is hidden here and shown again by activate
    // below.
    for (Tab* other : tabs) {
      if (other != tab) other->deactivate();
    }
    current = tab;
  }
  tab->activate();
  repaint();
}

int PageIndicator::current_index() const {
  const auto found = std::find(tabs.begin(), tabs.end(), current);
  return static_cast<int>(found - tabs.begin());
}

QSize PageIndicator::sizeHint() const {
  return QSize(preferred_width, QWidget::sizeHint().height());
}

void PageIndicator::print(std::ostream& out) const {
  out << "PageIndicator";
  if (current != nullptr) out << " at " << *current << ".";
}

void PageIndicator::next() {
  VIMO_LOG(2, "%s: next", *this);
  if (tabs.empty()) return;
  set_current(tabs[(current_index() + 1) % tab_count()]);
}

void PageIndicator::previous() {
  VIMO_LOG(2, "%s: previous", *this);
  if (tabs.empty()) return;
  const int count = tab_count();
  // Adding the count keeps the remainder from going negative: from index 0 of 3 tabs, (0 - 1 + 3)
  // % 3 = 2.
  set_current(tabs[(current_index() - 1 + count) % count]);
}

void PageIndicator::select_first() {
  VIMO_LOG(2, "%s: first tab", *this);
  if (!tabs.empty()) set_current(tabs.front());
}

void PageIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing the strip activates the current tab again, so its pages show and its signal goes out.
  if (current != nullptr) set_current(current);
}

void PageIndicator::resizeEvent(QResizeEvent* event) {
  // The tabs share the width: their preferred size follows it.
  for (Tab* tab : tabs) tab->updateGeometry();
  QWidget::resizeEvent(event);
}

}  // namespace vorn
