#pragma once
// A one-line label that shortens its text to the room it gets.
#include <QLabel>
#include <QString>

namespace vorn {

/// ElidedLabel is a label of one line that draws its text shortened with
/// an ellipsis where its width does not hold it all, instead of cutting it
/// off; its text (and so what assistive tools read) stays whole. It asks for
/// no width of its own: it takes the room its layout leaves.
class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

  /// The text as drawn at the current width.
  QString shown_text() const;

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Qt::TextElideMode mode;
};

}  // namespace vorn
