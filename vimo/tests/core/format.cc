/*
 * Checks format_string and format_to_stream: arguments render through their own stream output, a
 * format that does not fit its arguments raises a vimo::Exception naming the boost::format error,
 * and an exception from an argument's own printing comes through with its type. Named and Throwing
 * are the printable arguments used for this.
 */
#include "vimo/core/format.hh"

#include <gtest/gtest.h>

#include <sstream>

#include "vimo/core/exception.hh"
#include "vimo/core/printable.hh"

namespace {

struct Named : vimo::Printable {
  void print(std::ostream& out) const override { out << "named"; }
};

struct Throwing : vimo::Printable {
  void print(std::ostream&) const override { throw std::logic_error("print failed"); }
};

TEST(Format, RendersArgumentsThroughTheirOwnOutput) {
  Named named;
  EXPECT_EQ(vimo::format_string("plain text"), "plain text");
  EXPECT_EQ(vimo::format_string("100%%"), "100%");
  EXPECT_EQ(vimo::format_string("%s and %s", 1, std::string("two")), "1 and two");
  // The width of 5 includes the point: 3.14159 is cut to one decimal, 3.1, and zero-filled to
  // 003.1.
  EXPECT_EQ(vimo::format_string("%d %x %05.1f", 7, 255, 3.14159), "7 ff 003.1");
  EXPECT_EQ(vimo::format_string("%2% %1%", "a", "b"), "b a");
  EXPECT_EQ(vimo::format_string("<%s>", named), "<named>");
}

TEST(Format, PointersToPolymorphicObjectsShowTheirClass) {
  const Named* null = nullptr;
  EXPECT_EQ(vimo::format_string("%s", null), "(anonymous namespace)::Named(0)");
  Named named;
  const std::string text = vimo::format_string("%s", &named);
  // The address differs between runs, so just the start is compared; rfind from position 0 can
  // match nowhere else.
  EXPECT_EQ(text.rfind("(anonymous namespace)::Named(0x", 0), 0u) << text;
  int plain = 0;
  // An int has no virtual functions, so its pointer prints as a bare address without a class name.
  EXPECT_EQ(vimo::format_string("%s", &plain).rfind("0x", 0), 0u);
}

TEST(Format, MismatchedFormatsRaiseNamingTheReason) {
  struct Case {
    std::function<std::string()> format;
    std::string message;
  } cases[] = {
      {[] { return vimo::format_string("%s %s", 1); },
       "format error with \"%s %s\": boost::too_few_args: format-string referred to more "
       "arguments than were passed"},
      {[] { return vimo::format_string("%s", 1, 2); },
       "format error with \"%s\": boost::too_many_args: format-string referred to fewer "
       "arguments than were passed"},
      {[] { return vimo::format_string("%s"); },
       "format error with \"%s\": boost::too_few_args: format-string referred to more "
       "arguments than were passed"},
      {[] { return vimo::format_string("%1$", 1); },
       "format error with \"%1$\": boost::bad_format_string: format-string is ill-formed"},
  };
  for (const auto& c : cases) {
    try {
      c.format();
      ADD_FAILURE() << c.message;
    } catch (const vimo::Exception& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(Format, StreamFormGetsAllOrNothing) {
  std::ostringstream out;
  vimo::format_to_stream(out, "%s-%s", 1, 2);
  EXPECT_EQ(out.str(), "1-2");
  // One argument is missing, so nothing may reach the stream, not even the "3-" that could already
  // be rendered.
  EXPECT_THROW(vimo::format_to_stream(out, "%s-%s", 3), vimo::Exception);
  EXPECT_EQ(out.str(), "1-2");
}

TEST(Format, OutputFailuresPassThroughUnchanged) {
  EXPECT_THROW(vimo::format_string("%s", Throwing()), std::logic_error);
}

}  // namespace
