#pragma once
// One tab of a tab strip.

#include <QColor>
#include <QLabel>
#include <QString>
#include <QVector>
#include <QWidget>

#include "vimo/core/printable.hh"

namespace vorn {

class PageIndicator;
struct TextStyle;

/// Tab is one tab of a `PageIndicator`: a title with a small counter
/// beside it and a 2-pixel bar along its bottom edge. It stands for a set
/// of page widgets it does not own: activating the tab shows them,
/// deactivating it hides them. It has a normal, a hover and a current
/// look; the strip decides which tab is current.
class Tab : public QWidget, public vimo::Printable {
  Q_OBJECT

 public:
  /// The counter's text; %1 is the count.
  static const char* const count_pattern;
  static constexpr int bar_height = 2;
  static constexpr int top_margin = 5;
  static constexpr int bottom_margin = 7;
  static const QColor initial_bar;

  Tab(PageIndicator* indicator, const QString& title, QVector<QWidget*> pages);

  const QVector<QWidget*>& pages() const { return page_widgets; }
  unsigned count() const { return shown_count; }
  QLabel* title_label() const { return title; }
  QLabel* count_label() const { return counter; }
  QColor bar_color() const { return bar; }

  /// As wide as the strip's width shared by its tabs, fixed height.
  QSize sizeHint() const override;
  void print(std::ostream& out) const override;

 Q_SIGNALS:
  /// Emitted at the end of every `activate`.
  void activated();

 public Q_SLOTS:
  /// Shows the count; 0 hides the counter.
  void set_count(int count);
  /// Shows the pages and takes the current look.
  void activate();
  /// Hides the pages and takes the normal look.
  void deactivate();
  /// Asks the strip to make this tab current.
  void select();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void take_look(const TextStyle& title_style, const TextStyle& count_style, const QColor& bar);
  void normal_look();
  void hover_look();
  void current_look();

  PageIndicator* indicator;
  QLabel* title;
  unsigned shown_count = 0;
  QLabel* counter;
  QVector<QWidget*> page_widgets;
  QColor bar;
};

}  // namespace vorn
