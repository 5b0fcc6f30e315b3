#pragma once
// The vertical list behind every list of the interface.

#include <memory>
#include <optional>

#include <QColor>
#include <QList>
#include <QVector>
#include <QWidget>

#include "vimo/core/printable.hh"

namespace vorn {

class ScrollIndicator;

/// The lines a list draws under every row, one pixel each, top to bottom,
/// and their insets. No lines: no separator and no gap.
struct ListSeparator {
  QVector<QColor> lines;
  int left = 0;
  int right = 0;
};

/// ListWidget is a widget that stacks shared item widgets one under the
/// other at their preferred heights, draws separator lines between them,
/// prefers a height that covers only its first `max_rows` rows, and
/// scrolls its content by a pixel offset that its overlay scroll indicator
/// drives (the wheel over the list scrolls it).
///
///     auto list = new ListWidget(this, ListWidget::Separator{styles::list_colors, 15, 15});
///     list->set_max_rows(4);
///     list->add_widget(make_shared_widget<TransactionItem>(...), ListWidget::top);
///
/// The list holds its rows by shared pointer; the code that makes them
/// keeps its own references. Rows should be made with a deleter that
/// defers the deletion (`make_shared_widget`), so that a row that gets
/// itself removed from one of its own signals outlives that signal.
class ListWidget : public QWidget, public vimo::Printable {
  Q_OBJECT
  Q_PROPERTY(int margin READ margin WRITE set_margin)
  Q_PROPERTY(int max_rows READ max_rows WRITE set_max_rows)
  Q_PROPERTY(int offset READ offset WRITE set_offset)

 public:
  using Separator = ListSeparator;
  /// Where `add_widget` puts a row.
  enum Position { top = 1, bottom = 2 };
  /// The inset of separator-line entries.
  static constexpr int separator_inset = 15;
  /// The style sheet of a highlighted row; the plain one is empty.
  static const QString highlight_style;

  explicit ListWidget(QWidget* parent = nullptr, Separator separator = {},
                      std::optional<QColor> background = std::nullopt);

  /// Inserts the row above or below all others, makes it a child of the
  /// list in the list's background colour and shows it. Another position
  /// is refused (logged): the widget is left as it was. The rows are laid
  /// out once control returns to the event loop, or as soon as the list's
  /// size is asked for or another change lays them out, so that a burst
  /// of rows costs one layout, not one per row.
  void add_widget(const std::shared_ptr<QWidget>& widget, int position);
  /// Listed: appends the row (no duplicate check) and shows it; not
  /// listed: takes out its first entry and hides it, without destroying it.
  void set_widget_listed(const std::shared_ptr<QWidget>& widget, bool listed);
  /// Appends a separator line; it takes a position like a row but does
  /// not count against `max_rows`.
  void add_separator();
  /// Lets go of every row and hides those still its children, so that a
  /// row whose deletion is deferred is not painted meanwhile.
  void clear();
  /// The position of the row, -1 when it is not listed.
  int index_of(const std::shared_ptr<QWidget>& widget) const;
  /// Gives the row at `index` modulo the number of rows the highlight
  /// style, and the one highlighted before the plain style; nothing on an
  /// empty list.
  void highlight(unsigned index);

  const QList<std::shared_ptr<QWidget>>& widgets() const { return rows; }
  int margin() const { return side_margin; }
  int max_rows() const { return visible_rows; }
  int offset() const { return scroll_offset; }
  int separator_count() const { return separator_widgets; }
  const Separator& separator() const { return row_separator; }
  ScrollIndicator* scroll_indicator() const { return indicator; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  void print(std::ostream& out) const override;

 public Q_SLOTS:
  void relayout();
  void set_offset(int offset);
  void set_max_rows(int rows);
  /// The horizontal inset of every row from both edges.
  void set_margin(int margin);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  /// Makes the widget a shown child of the list in its colour.
  void adopt(QWidget* widget);
  /// Asks for one layout at the event loop's next turn.
  void schedule_relayout();
  /// Runs a layout that was asked for and has not run yet.
  void settle() const;
  /// Places the rows and takes the list's preferred size from them;
  /// `announce` tells the parent's layout that it changed.
  void lay_out(bool announce);

  int scroll_offset = 0;
  Separator row_separator;
  int separator_widgets = 0;
  int preferred_height = 0;
  int preferred_width = 0;
  int visible_rows = -1;
  int side_margin = 0;
  /// A layout was asked for and has not run yet.
  bool relayout_pending = false;
  /// The row `highlight` chose last, followed wherever it moves.
  std::weak_ptr<QWidget> highlighted;
  QList<std::shared_ptr<QWidget>> rows;
  ScrollIndicator* indicator;
};

}  // namespace vorn
