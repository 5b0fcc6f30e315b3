#pragma once
// toolkit/text/: fonts, text styles, wrapped texts, size and UTF-8 helpers, the texts.
//
// The font every text style is built from.
#include <QFont>
#include <QString>

namespace vorn {

/// The factor that turns a style's size into its pixel size: the styles'
/// sizes are points on a 96-dot screen, so a size reads as intended
/// whatever the screen reports.
constexpr double font_size_factor_numerator = 96.0;
constexpr double font_size_factor_denominator = 72.0;

/// The pixel size a style's size is drawn at: the size times the factor,
/// rounded down.
int font_pixel_size(int size);

/// Font is a QFont built in the one way every text style needs: the family,
/// the size as a pixel size (font_pixel_size; the point size then reads
/// -1), the weight (-1 leaves the weight unset) and antialiasing preferred.
/// It adds no fields and is copied as a QFont.
class Font : public QFont {
 public:
  Font(const QString& family, int size, int weight);
};

}  // namespace vorn
