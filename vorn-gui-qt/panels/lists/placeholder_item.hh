#pragma once
// What an empty transaction or link list shows.
#include <QLabel>
#include <QString>
#include <QVBoxLayout>

#include "vorn-gui-qt/toolkit/painting/colored_widget.hh"

namespace vorn {

/// PlaceholderItem is the row of an empty list: a picture, two lines of
/// text, optionally a link line, and a curved arrow from the second line
/// towards the tray icon: to the lower right corner, or to the upper right
/// one where the window lies in the upper half of its screen (hanging from
/// a tray at the top).
class PlaceholderItem : public ColoredWidget {
 public:
  static constexpr int margin_side = 25;
  static constexpr int margin_top = 50;
  static constexpr int margin_bottom = 10;
  static constexpr int spacing = 20;
  static constexpr int line_spacing = 2;
  static constexpr int bottom_space = 30;
  /// The arrow's end: this far from the right and the bottom (or top) edge.
  static constexpr int arrow_right = 32;
  static constexpr int arrow_bottom = 20;
  static constexpr int arrow_start_gap = 10;

  PlaceholderItem(const QString& picture, const QString& first_text, const QString& second_text,
                  QWidget* parent, bool with_link);

  QLabel* second_text() const { return second; }
  QLabel* link_label() const { return link; }
  /// Where the arrow starts and ends at the current size.
  QPoint arrow_start() const;
  QPoint arrow_end() const;

  QSize sizeHint() const override;

 protected:
  /// The link line was clicked.
  virtual void link_activated() {}
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* layout;
  QLabel* second;
  QLabel* link;
};

/// TransactionPlaceholder is the empty transaction list's row; its link
/// opens the introduction.
class TransactionPlaceholder : public PlaceholderItem {
 public:
  static const QString picture;
  explicit TransactionPlaceholder(QWidget* parent = nullptr);

 protected:
  void link_activated() override;
};

/// LinkPlaceholder is the empty link list's row.
class LinkPlaceholder : public PlaceholderItem {
 public:
  static const QString picture;
  explicit LinkPlaceholder(QWidget* parent = nullptr);
};

}  // namespace vorn
