#pragma once
// The row shown when a search finds nobody.

#include <QVBoxLayout>

#include "vorn-gui-qt/toolkit/painting/colored_widget.hh"

namespace vorn {

/// NoResultsItem is the recipient search's row for a search that found
/// nobody: two centred lines of text above a centred picture, on the
/// list's own background.
class NoResultsItem : public ColoredWidget {
 public:
  static const QColor own_color;
  static const QString picture_path;
  static constexpr int spacing = 7;
  static constexpr int picture_gap = 5;
  static constexpr int vertical_margin = 20;

  explicit NoResultsItem(QWidget* parent = nullptr);

  /// The base's preferred width and the height its lines and picture
  /// need (the base would keep whatever height the row has now).
  QSize sizeHint() const override;

 private:
  QVBoxLayout* layout;
};

}  // namespace vorn
