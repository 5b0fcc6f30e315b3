#include "vimo/serialization/print_to_string.hh"

#include <sstream>

#include <gtest/gtest.h>

#include "vimo/ids/version.hh"

namespace {

struct Opaque {
  int n = 0;
};

TEST(PrintToString, SeparatorsAndTerminators) {
  EXPECT_EQ(vimo::print_to_string(7u), "7");
  EXPECT_EQ(vimo::print_to_string(vimo::PrintSeparator(", "), "a", std::string("b"), 3u),
            "a, b, 3");
  EXPECT_EQ(vimo::print_to_string("a", 2u), "a 2");
  EXPECT_EQ(vimo::print_to_string(vimo::PrintSeparator(", ")), "");
  EXPECT_EQ(vimo::print_to_string(""), "");
  EXPECT_EQ(vimo::print_to_string(vimo::Version(1, 2, 3)), "1.2.3");
  std::ostringstream out;
  vimo::print_to_stream(out, "x", 1u);
  EXPECT_EQ(out.str(), "x 1\n");
}

TEST(PrintToString, NullTextEndsTheOutput) {
  const char* null = nullptr;
  EXPECT_EQ(vimo::print_to_string(null, "later"), "");
  EXPECT_EQ(vimo::print_to_string("before", null, "later"), "before ");
}

TEST(PrintToString, OptionalText) {
  EXPECT_EQ(vimo::print_to_string(boost::optional<std::string>()), "--");
  EXPECT_EQ(vimo::print_to_string(boost::optional<std::string>("t")), " t");
}

TEST(PrintToString, ObjectWithoutOutputKeepsNumberFormat) {
  Opaque opaque;
  std::string text = vimo::print_to_string(opaque, 255u);
  EXPECT_EQ(text.front(), '<');
  EXPECT_NE(text.find(vimo::detail::located_at), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 5), "> 255");
  int value = 1;
  int* pointer = &value;
  EXPECT_EQ(vimo::print_to_string(pointer).substr(0, 2), "0x");
}

}  // namespace
