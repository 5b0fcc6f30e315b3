#pragma once
// How well one colour reads against another, as the accessibility
// guidelines measure it.
#include <QColor>

namespace vorn {

/// The ratio a text must reach against its background to be read easily.
constexpr double text_contrast = 4.5;
/// The ratio for large text (18 pt and more) and for pictures that carry
/// meaning, such as a progress arc.
constexpr double large_contrast = 3.0;
/// The size from which a text counts as large, in points.
constexpr double large_text_points = 18;

/// The relative luminance of `colour` (0 for black, 1 for white), from its
/// sRGB components; the alpha is not looked at.
double relative_luminance(const QColor& colour);

/// The contrast ratio of two opaque colours, from 1 (the same) to 21 (black
/// on white); the order does not matter.
double contrast_ratio(const QColor& one, const QColor& other);

/// `over` (which may be translucent) as it shows on the opaque `under`.
QColor blended(const QColor& over, const QColor& under);

}  // namespace vorn
