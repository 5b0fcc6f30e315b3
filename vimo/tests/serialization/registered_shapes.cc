// Registrations that nothing refers to; the registry tests find them only
// if the linker kept this file.
#include "shapes.hh"

#include "vimo/serialization/class_registry.hh"

namespace shapes {
namespace {

/// Known only by name: created through the registry alone.
struct Triangle : Shape {
  explicit Triangle(ser::SerializerIn& in) { serialize(in); }
  void serialize(ser::Serializer& s) override { s.serialize("base", base); }
  std::string kind() const override { return "triangle"; }
  std::int32_t base = 0;
};

const ser::TypeRegistration<Shape, Circle> circle("circle");
const ser::TypeRegistration<Shape, Square> square_by_type_name;
// Registered twice: the later name is the one written.
const ser::TypeRegistration<Shape, Square> square("square");
const ser::TypeRegistration<Shape, Triangle> triangle("triangle");

}  // namespace
}  // namespace shapes
