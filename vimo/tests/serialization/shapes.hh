#pragma once
// A small class hierarchy for the registry and polymorphic member tests.

#include <cstdint>
#include <string>

#include "vimo/serialization/serializer.hh"

namespace shapes {

namespace ser = vimo::serialization;

struct Shape : ser::PolymorphicSerializable {
  static constexpr const char* serialization_type_key = "_shape";
  virtual std::string kind() const = 0;
};

struct Circle : Shape {
  Circle() = default;
  explicit Circle(ser::SerializerIn& in) { serialize(in); }
  void serialize(ser::Serializer& s) override { s.serialize("radius", radius); }
  std::string kind() const override;
  std::int32_t radius = 0;
};

struct Square : Shape {
  Square() = default;
  explicit Square(ser::SerializerIn& in) { serialize(in); }
  void serialize(ser::Serializer& s) override { s.serialize("side", side); }
  std::string kind() const override;
  std::int32_t side = 0;
};

/// Derived from a registered class, but not registered itself.
struct Ellipse : Circle {
  std::string kind() const override;
};

}  // namespace shapes
