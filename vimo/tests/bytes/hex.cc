/*
 * Checks hex conversion both ways, and that output is appended to what is there or, on bad text,
 * left alone.
 */
#include "vimo/bytes/hex.hh"

#include <vector>

#include <gtest/gtest.h>

TEST(Hex, EncodeDecodeRoundTrip) {
  const std::string bytes("\x00\xab\xff", 3);
  EXPECT_EQ(vimo::hex::encode(bytes), "00abff");
  std::string out = "pre";
  vimo::hex::encode(vimo::ReadOnlyWeakBuffer(), out);
  EXPECT_EQ(out, "pre");
  EXPECT_EQ(vimo::hex::decode("00abff"), bytes);
  vimo::Buffer b("x", 1);
  vimo::hex::decode("", b);
  EXPECT_EQ(b, "x");
}

TEST(Hex, MalformedTextIsDecodeErrorAndLeavesOutput) {
  // Upper-case digits, odd lengths, spaces and zero bytes are refused too, and a partial write
  // would show after "keep".
  for (std::string bad :
       std::vector<std::string>{"0A", "abc", "0g", "zz00", " 0", std::string("0\0", 2)}) {
    vimo::Buffer out("keep", 4);
    EXPECT_THROW(vimo::hex::decode(bad, out), vimo::hex::DecodeError) << bad;
    EXPECT_EQ(out, "keep");
  }
}
