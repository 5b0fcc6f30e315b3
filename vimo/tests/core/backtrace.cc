/*
 * Captures real call stacks and also builds artificial ones from made-up frames, then checks their
 * length, their printed form and their trimming. Real captures show the depth limit and symbol
 * lookup; frames with chosen addresses and names make the printed text exact. Frames run from
 * innermost to outermost, which both the numbering and the trimming rely on.
 */
#include "vimo/core/backtrace.hh"

#include <gtest/gtest.h>

#include <sstream>
#include <typeinfo>

// Outside the anonymous namespace: only exported functions have names.
[[gnu::noinline]] vimo::Backtrace deep_backtrace(int depth) {
  // The capture happens at the bottom, with one frame of this function for each level above it.
  if (depth == 0) return vimo::capture_backtrace();
  auto result = deep_backtrace(depth - 1);
  asm volatile("");  // keeps the recursion from becoming a loop
  return result;
}

namespace {

template <class T>
std::string text(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

vimo::StackFrame frame(const char* symbol, std::uintptr_t address) {
  vimo::StackFrame f;
  // All three name fields get the same text, so a test does not depend on which one is printed.
  f.symbol = f.mangled = f.demangled = symbol;
  f.address = address;
  return f;
}

TEST(Backtrace, KeepsTheInnermost128Frames) {
  const auto backtrace = deep_backtrace(200);
  // 200 levels exceed the limit of 128, so the outer ones, the test itself among them, are cut
  // off.
  ASSERT_EQ(backtrace.size(), 128u);
  // Innermost first: after the capture itself (and, under a sanitizer, its
  // interceptor) every frame is one level of the recursion.
  std::size_t first = 0;
  // The bound of 4 lets a few capture frames pass but keeps a missing symbol from running the
  // search through the whole trace.
  while (first < 4 && backtrace[first].symbol.find("deep_backtrace(int)") == std::string::npos)
    ++first;
  ASSERT_LT(first, 4u);
  for (std::size_t i = first; i < backtrace.size(); ++i)
    EXPECT_EQ(backtrace[i].symbol, "deep_backtrace(int)") << i;
}

TEST(Backtrace, FramesPrintWithFullWidthAddresses) {
  EXPECT_EQ(text(frame("", 0x1234)), "0x0000000000001234: ???");
  auto named = frame("f()", 0xabcdef);
  named.offset = 0x1f;
  EXPECT_EQ(text(named), "0x0000000000abcdef: f() +0x1f");
}

TEST(Backtrace, IndexColumnFitsTheLargestIndex) {
  EXPECT_EQ(text(vimo::Backtrace()), "");
  EXPECT_EQ(text(vimo::Backtrace({frame("a", 1)})), "#0 0x0000000000000001: a +0x0\n");
  // Eleven frames go up to #10, so #0 gets an extra space to keep the addresses in line. With ten
  // frames the column is already that wide.
  std::vector<vimo::StackFrame> eleven(11, frame("", 0));
  const std::string printed = text(vimo::Backtrace(eleven));
  EXPECT_EQ(printed.substr(0, 4), "#0  ");
  EXPECT_NE(printed.find("\n#10 0x"), std::string::npos);
  std::vector<vimo::StackFrame> ten(10, frame("", 0));
  EXPECT_NE(text(vimo::Backtrace(ten)).find("\n#9  0x"), std::string::npos);
}

TEST(Backtrace, UnknownFramesHaveNoName) {
  const auto backtrace = vimo::capture_backtrace();
  for (const auto& f : backtrace.frames()) {
    if (f.symbol.empty()) {
      EXPECT_EQ(f.offset, 0u);
    }
  }
  // A lazily resolved copy prints like the original.
  vimo::Backtrace copy = backtrace;
  EXPECT_EQ(text(copy), text(backtrace));
}

TEST(Backtrace, RemovesCommonOuterFramesByAddress) {
  const vimo::Backtrace full({frame("a", 1), frame("b", 2), frame("c", 3)});
  // Matching starts at the outermost frame and stops at the first difference. Against x, b, c the
  // frames c and b go and a is left; the lone c has the same name but address 4 instead of 3, so
  // nothing is removed.
  struct Case {
    vimo::Backtrace base;
    std::size_t left;
  } cases[] = {
      {full, 0},
      {vimo::Backtrace({frame("x", 9), frame("b", 2), frame("c", 3)}), 1},
      {vimo::Backtrace({frame("c", 4)}), 3},
      {vimo::Backtrace(), 3},
  };
  for (const auto& c : cases) {
    vimo::Backtrace trimmed = full;
    trimmed.remove_common_outer_frames(c.base);
    EXPECT_EQ(trimmed.size(), c.left);
  }
}

TEST(Backtrace, Demangles) {
  // Only the start is compared, since the rest of the name spells out the template arguments.
  EXPECT_EQ(vimo::demangle(typeid(std::string).name()).substr(0, 17), "std::__cxx11::bas");
  try {
    vimo::demangle("!");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "!: demangling failure: not a valid name under the C++ ABI mangling rules");
  }
}

}  // namespace
