/*
 * Computes luminance and contrast from sRGB colours, and flattens a translucent colour so that its
 * contrast can be measured.
 */
#include "vorn-gui-qt/toolkit/painting/contrast.hh"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

double linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double relative_luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrast_ratio(const QColor& one, const QColor& other) {
  const double a = relative_luminance(one);
  const double b = relative_luminance(other);
  // The 0.05 keeps the divisor above zero: white on black gives (1 + 0.05) / (0 + 0.05) = 21.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor blended(const QColor& over, const QColor& under) {
  const QColor top = over.toRgb();
  const QColor bottom = under.toRgb();
  const double a = top.alphaF();
  // White at alpha 0.5 over black gives 1 * 0.5 + 0 * 0.5 = 0.5 per channel; the result is opaque,
  // since fromRgbF gets no alpha.
  auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
  return QColor::fromRgbF(static_cast<float>(mix(top.redF(), bottom.redF())),
                          static_cast<float>(mix(top.greenF(), bottom.greenF())),
                          static_cast<float>(mix(top.blueF(), bottom.blueF())));
}

}  // namespace vorn
