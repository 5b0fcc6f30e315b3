#include "vimo/core/log.hh"

#include <gtest/gtest.h>

#include <thread>

#include "capture_logger.hh"
#include "vimo/core/exception.hh"

VIMO_LOG_COMPONENT("test.statements");

namespace {

using vimo::log::testing::InstalledCapture;

std::vector<std::pair<std::string, int>> texts(
    const std::vector<vimo::log::testing::Record>& records) {
  std::vector<std::pair<std::string, int>> result;
  for (const auto& r : records) result.emplace_back(r.text, r.depth);
  return result;
}

TEST(LogStatements, ScopesNestAndUnwind) {
  InstalledCapture capture("test.*:trace");
  try {
    VIMO_LOG_SCOPE(2, "outer %s", 1);
    VIMO_LOG(1, "inside");
    {
      VIMO_LOG_SCOPE(2, "inner");
      VIMO_WARNING("deeper");
      throw vimo::Error("leaving");
    }
  } catch (const vimo::Error&) {
  }
  VIMO_ERROR("after");
  using P = std::pair<std::string, int>;
  EXPECT_EQ(
      texts(capture.records()),
      (std::vector<P>{{"outer 1", 0}, {"inside", 1}, {"inner", 1}, {"deeper", 2}, {"after", 0}}));
  EXPECT_EQ(capture.records()[3].type, vimo::log::warning);
  EXPECT_EQ(capture.records()[4].type, vimo::log::error);
}

TEST(LogStatements, HiddenStatementsNeitherFormatNorNest) {
  InstalledCapture capture;
  int evaluated = 0;
  {
    VIMO_LOG_SCOPE(2, "hidden %s", ++evaluated);
    VIMO_LOG(3, "hidden %s", ++evaluated);
    VIMO_LOG(1, "shown");
  }
  EXPECT_EQ(evaluated, 0);
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].depth, 0);
}

TEST(LogStatements, FailedFormattingLeavesTheDepthAlone) {
  InstalledCapture capture;
  EXPECT_THROW(VIMO_LOG(1, "%s %s", 1), vimo::Exception);
  VIMO_LOG(1, "next");
  ASSERT_FALSE(capture.records().empty());
  EXPECT_EQ(capture.records().back().depth, 0);
  // The formatter reported its own failure as an error first.
  EXPECT_EQ(capture.records().front().type, vimo::log::error);
}

TEST(LogStatements, ReplacingTheLoggerKeepsOpenScopes) {
  auto first = std::make_unique<InstalledCapture>();
  VIMO_LOG_SCOPE(1, "open");
  InstalledCapture second;
  VIMO_LOG(1, "nested");
  ASSERT_EQ(second.records().size(), 1u);
  EXPECT_EQ(second.records()[0].depth, 1);
}

TEST(LogStatements, EachThreadHasItsOwnDepth) {
  InstalledCapture capture;
  VIMO_LOG_SCOPE(1, "main scope");
  std::thread([] { VIMO_LOG(1, "other thread"); }).join();
  EXPECT_EQ(capture.records().back().depth, 0);
}

}  // namespace
