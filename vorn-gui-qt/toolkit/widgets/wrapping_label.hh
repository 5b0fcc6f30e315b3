#pragma once
// A label whose text wraps, inside a word where the word is wider than a line.
#include <QLabel>
#include <QString>
#include <QStringList>

class QTextLayout;

namespace vorn {

/// WrappingLabel is a label of plain text that breaks its lines between
/// words and, where one word is wider than a line (a long path or address
/// without a space), inside that word: no text runs past its edges. Its
/// text stays whole, as assistive tools read it; its height follows its
/// width, and it asks for no more width than a few characters.
///
///     auto* label = new WrappingLabel(message, popup);
///     label->setFixedWidth(300);     // as tall as its lines at 300 pixels
class WrappingLabel : public QLabel {
 public:
  /// The fewest characters a line holds, for the width it asks at least.
  static constexpr int narrowest_characters = 4;

  explicit WrappingLabel(const QString& text = QString(), QWidget* parent = nullptr);

  /// The lines as drawn in `width` pixels of the label's whole width.
  QStringList lines(int width) const;

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  /// The room a line has in `width` pixels of the label.
  int text_width(int width) const;
  /// The frame around the text: margins, contents margins and indent.
  QSize frame() const;
  /// Lays the text out in lines of `room` pixels; the height they take.
  qreal lay_out(QTextLayout& layout, int room) const;
};

}  // namespace vorn
