#pragma once
// Stand-in until the desktop client foundation lands its own: the font
// every text style is built from.
#include <QFont>
#include <QString>

namespace vorn {

class Font : public QFont {
 public:
  Font(const QString& family, int size, int weight) : QFont(family, size, weight, false) {
    setPixelSize(static_cast<int>(size * 96.0 / 72.0));
    setStyleStrategy(QFont::PreferAntialias);
  }
};

}  // namespace vorn
