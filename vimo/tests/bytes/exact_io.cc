/*
 * Checks that exact reads and writes either move the full count or throw, using streams that end
 * early, have already failed or refuse output.
 */
#include "vimo/bytes/exact_io.hh"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(ExactIo, ShortReadFailsKeepingWhatArrived) {
  std::istringstream in("abc");
  char buffer[4] = {};
  EXPECT_THROW(vimo::serialization::read_exactly(in, buffer, 4), vimo::Exception);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(ExactIo, ZeroBytesDependOnTheStreamState) {
  std::istringstream good("x"), failed("");
  char c;
  EXPECT_NO_THROW(vimo::serialization::read_exactly(good, &c, 0));
  failed.setstate(std::ios::failbit);
  // No bytes are wanted, yet a stream that has already failed is still refused.
  EXPECT_THROW(vimo::serialization::read_exactly(failed, &c, 0), vimo::Exception);
}

TEST(ExactIo, WriteToAFullBufferFails) {
  struct Full : std::streambuf {
    // No put area is set, so the first character already comes here and is refused.
    int overflow(int) override { return traits_type::eof(); }
  } full;
  std::ostream out(&full);
  EXPECT_THROW(vimo::serialization::write_exactly(out, "abc", 3), vimo::Exception);
  std::ostringstream ok;
  vimo::serialization::write_exactly(ok, "abc", 3);
  EXPECT_EQ(ok.str(), "abc");
}

TEST(ExactIo, BinaryReadErrorIsAnError) {
  EXPECT_THROW(throw vimo::BinaryReadError(), vimo::Error);
}

}  // namespace
