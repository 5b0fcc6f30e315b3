#include "vimo/serialization/class_registry.hh"

#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "shapes.hh"
#include "vimo/json/serializer_in.hh"
#include "vimo/json/serializer_out.hh"

namespace {

using shapes::Shape;
namespace ser = vimo::serialization;

struct Other : ser::PolymorphicSerializable {
  void serialize(ser::Serializer&) override {}
};

std::unique_ptr<Shape> create(const std::string& name, const std::string& fields = "{}") {
  std::istringstream stream(fields);
  ser::json::SerializerIn in(stream, false);
  return ser::ClassRegistry<Shape>::create(name, in);
}

TEST(ClassRegistry, EveryRegisteredNameSurvivesStaticLinking) {
  std::set<std::string> names;
  for (const auto& entry : ser::ClassRegistry<Shape>::factories()) names.insert(entry.first);
  EXPECT_EQ(names, (std::set<std::string>{"circle", "square", "shapes::Square", "triangle"}));
  for (const std::string& name : names) {
    std::unique_ptr<Shape> shape = create(name, R"({"radius":1,"side":2,"base":3})");
    ASSERT_NE(shape, nullptr) << name;
  }
  EXPECT_EQ(create("triangle", R"({"base":3})")->kind(), "triangle");
  EXPECT_EQ(create("shapes::Square", R"({"side":3})")->kind(), "square");
}

TEST(ClassRegistry, NamesAreExactAndPerBase) {
  EXPECT_THROW(create("Circle"), ser::Error);
  EXPECT_THROW(create(""), ser::Error);
  std::istringstream stream("{}");
  ser::json::SerializerIn in(stream, false);
  EXPECT_THROW(ser::ClassRegistry<Other>::create("circle", in), ser::Error);
  EXPECT_THROW(ser::ClassRegistry<Other>::name_of(typeid(Other)), ser::Error);
}

TEST(ClassRegistry, WritingUsesTheLaterNameAndExactType) {
  EXPECT_EQ(ser::ClassRegistry<Shape>::name_of(typeid(shapes::Square)), "square");
  EXPECT_EQ(ser::ClassRegistry<Shape>::name_of(typeid(shapes::Circle)), "circle");
  EXPECT_THROW(ser::ClassRegistry<Shape>::name_of(typeid(shapes::Ellipse)), ser::Error);
}

}  // namespace
