#include "vorn-gui-qt/toolkit/text/font.hh"

namespace vorn {

int font_pixel_size(int size) {
  // The product comes first so that whole results stay whole.
  return static_cast<int>(size * font_size_factor_numerator / font_size_factor_denominator);
}

Font::Font(const QString& family, int size, int weight) : QFont(family, size, weight, false) {
  setPixelSize(font_pixel_size(size));
  setStyleStrategy(QFont::PreferAntialias);
}

}  // namespace vorn
