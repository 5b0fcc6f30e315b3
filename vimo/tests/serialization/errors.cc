#include "vimo/serialization/errors.hh"

#include <string>

#include <gtest/gtest.h>

#include "vimo/json/error.hh"

namespace {

namespace ser = vimo::serialization;

TEST(SerializationErrors, RangeMessagesDifferOnlyInDirection) {
  std::string over = ser::RangeError("n", 8, true).what();
  std::string under = ser::RangeError("n", 8, false).what();
  EXPECT_NE(over, under);
  auto common = [](const std::string& a, const std::string& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
  };
  std::size_t prefix = common(over, under);
  EXPECT_EQ(over.substr(prefix), "over)");
  EXPECT_EQ(under.substr(prefix), "under)");
}

TEST(SerializationErrors, TypeErrorNamesFieldAndTypes) {
  ser::TypeError error("size", typeid(double), typeid(void));
  std::string message = error.what();
  EXPECT_NE(message.find("size"), std::string::npos);
  EXPECT_NE(message.find("double"), std::string::npos);
  EXPECT_NE(message.find("void"), std::string::npos);
  EXPECT_EQ(error.held(), typeid(void));
}

TEST(SerializationErrors, Hierarchy) {
  auto caught_as_serialization_error = [](auto raise) {
    try {
      raise();
    } catch (const ser::Error&) {
      return true;
    } catch (...) {
    }
    return false;
  };
  EXPECT_TRUE(caught_as_serialization_error([] { throw ser::MissingKeyError("k"); }));
  EXPECT_TRUE(
      caught_as_serialization_error([] { throw ser::TypeError("f", typeid(int), typeid(bool)); }));
  EXPECT_TRUE(caught_as_serialization_error([] { throw ser::RangeError("f", 32, true); }));
  EXPECT_TRUE(caught_as_serialization_error([] { throw ser::InvalidValueError("f", "why"); }));
  EXPECT_THROW(throw vimo::json::ParseError("bad"), vimo::Error);
  EXPECT_EQ(ser::MissingKeyError("k").key(), "k");
}

}  // namespace
