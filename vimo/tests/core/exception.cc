/*
 * Checks how errors print, chain, copy and record their stack, and that failures from several
 * parts of the library arrive as vimo::Error. Tests that compare a whole printed chain pass
 * hand-made or empty backtraces to keep the text exact, while one test takes a real stack and
 * searches it for a known function. The last test turns handled, foreign and stored exceptions
 * into text.
 */
#include "vimo/core/exception.hh"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "vimo/bytes/exact_io.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log/level.hh"
#include "vimo/http/status_error.hh"

// External linkage and noinline matter here: the stack test looks for this function by name among
// the recorded frames, and an inlined call would leave no frame of its own.
[[gnu::noinline]] vimo::Error build_error_here() { return vimo::Error("boom"); }

namespace {

std::string printed(const vimo::Exception& e) {
  std::ostringstream out;
  out << e;
  return out.str();
}

vimo::Backtrace frames(std::initializer_list<const char*> names) {
  std::vector<vimo::StackFrame> result;
  // The address grows before it is stored, so the first frame gets 0x1010 and the second 0x1020.
  // It restarts with each call, which is why two traces in one chain can both begin at 0x1010.
  std::uintptr_t address = 0x1000;
  for (const char* name : names) {
    vimo::StackFrame frame;
    frame.symbol = frame.mangled = frame.demangled = name;
    frame.address = address += 0x10;
    result.push_back(frame);
  }
  return vimo::Backtrace(std::move(result));
}

TEST(Exception, PrintsChainOutermostFirstWithFrames) {
  vimo::Exception outer(frames({"outer"}), "outer failed");
  auto middle = std::make_unique<vimo::Exception>(vimo::Backtrace(), "middle failed");
  // The innermost cause is attached before middle is moved into outer; afterwards middle is null.
  middle->inner_exception(std::make_unique<vimo::Exception>(frames({"a", "b"}), "inner failed"));
  outer.inner_exception(std::move(middle));
  EXPECT_EQ(printed(outer),
            "outer failed\n"
            "#0 0x0000000000001010: outer +0x0\n"
            "\n"
            "Exception was triggered by: middle failed\n"
            "\n"
            "Exception was triggered by: inner failed\n"
            "#0 0x0000000000001010: a +0x0\n"
            "#1 0x0000000000001020: b +0x0\n");
}

TEST(Exception, CopiesShareTheCauseAndOutliveTheOriginal) {
  std::unique_ptr<vimo::Error> copy;
  {
    vimo::Error original(vimo::Backtrace(), "outer");
    original.inner_exception(std::make_unique<vimo::Error>(vimo::Backtrace(), "first"));
    // A second call replaces the cause, so "first" must not show up in the printed chain.
    original.inner_exception(std::make_unique<vimo::Error>(vimo::Backtrace(), "second"));
    copy = std::make_unique<vimo::Error>(original);
    EXPECT_EQ(copy->inner(), original.inner());
  }
  EXPECT_EQ(printed(*copy), "outer\n\nException was triggered by: second\n");
  // The original died with its block, so the copy is now the sole owner of the shared cause.
  EXPECT_EQ(copy->inner().use_count(), 1);
}

TEST(Exception, RecordsTheStackWhereItIsBuilt) {
  const vimo::Error error = build_error_here();
  ASSERT_FALSE(error.backtrace().empty());
  EXPECT_NE(printed(error).find("build_error_here()"), std::string::npos) << printed(error);
}

TEST(Exception, KeyErrorNamesTheVariable) {
  try {
    throw vimo::os::KeyError("HOME");
  } catch (const vimo::Error& e) {
    EXPECT_STREQ(e.what(), "KeyError 'HOME'");
  }
}

// Every failure the library reports is caught by the one root of the
// system's errors.
TEST(Exception, LibraryFailuresAreErrors) {
  const std::vector<std::pair<const char*, std::function<void()>>> failures = {
      {"log level", [] { vimo::log::parse_level("loud"); }},
      {"format", [] { vimo::format_string("%s %s", 1); }},
      {"environment", [] { vimo::os::getenv_or_throw("VIMO_TEST_NEVER_SET_ANYWHERE"); }},
      {"short read",
       [] {
         std::istringstream in("ab");
         char data[4];
         vimo::serialization::read_exactly(in, data, 4);
       }},
      {"status", [] { throw vimo::http::StatusError(404, "not found"); }},
  };
  for (const auto& [name, fail] : failures) {
    try {
      fail();
      ADD_FAILURE() << name << " did not fail";
    } catch (const vimo::Error&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << name << " raised something else than vimo::Error: " << e.what();
    }
  }
}

TEST(Exception, ExceptionStringOfHandledAndStoredExceptions) {
  try {
    throw std::out_of_range("index 7");
  } catch (...) {
    EXPECT_EQ(vimo::exception_string(), "index 7");
  }
  try {
    throw 42;
  } catch (...) {
    EXPECT_EQ(vimo::exception_string(), "unknown exception type");
  }
  auto stored = std::make_exception_ptr(vimo::Error("stored"));
  EXPECT_EQ(vimo::exception_string(stored), "stored");
  // Asked twice because reading a stored exception must not use it up.
  EXPECT_EQ(vimo::exception_string(stored), "stored");
  // No exception is being handled here, so the call without an argument has nothing to describe
  // and throws.
  EXPECT_THROW(vimo::exception_string(), vimo::Exception);
}

}  // namespace
