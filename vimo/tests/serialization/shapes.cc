#include "shapes.hh"

namespace shapes {

std::string Circle::kind() const { return "circle"; }
std::string Square::kind() const { return "square"; }
std::string Ellipse::kind() const { return "ellipse"; }

}  // namespace shapes
