#include "http/objectstore/signer.hh"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace objectstore {
namespace {

using namespace boost::posix_time;

Credentials example_credentials(const std::string& token) {
  return Credentials("AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", token,
                     "us-east-1", "examplebucket", "p", ptime(pos_infin), utc_now());
}

TEST(Signer, AttemptHeadersOverrideTheCallersAndStayLowerCase) {
  auto time = time_from_string("2013-05-24 00:00:00");
  auto headers = attempt_headers({{"host", "wrong"}, {"range", "bytes=0-9"}}, time, "h",
                                 example_credentials(""), "examplebucket.s3.amazonaws.com", "");
  EXPECT_EQ(headers, (Table{{"host", "examplebucket.s3.amazonaws.com"},
                            {"range", "bytes=0-9"},
                            {"x-amz-content-sha256", "h"},
                            {"x-amz-date", "20130524T000000Z"},
                            {"x-amz-security-token", ""}}));
  auto typed = attempt_headers({}, time, "h", example_credentials("t"), "x", "text/plain");
  EXPECT_EQ(typed.at("content-type"), "text/plain");
  EXPECT_EQ(typed.at("x-amz-security-token"), "t");
}

TEST(Signer, AuthorizationOfTheRangeExample) {
  auto time = time_from_string("2013-05-24 00:00:00");
  Table headers{{"host", "examplebucket.s3.amazonaws.com"},
                {"range", "bytes=0-9"},
                {"x-amz-content-sha256", hex_sha256(std::string())},
                {"x-amz-date", amz_date(time)}};
  CanonicalRequest request(http::GET, "/test.txt", {}, headers, header_names(headers),
                           hex_sha256(std::string()));
  EXPECT_EQ(authorization(example_credentials(""), time, request, headers),
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
            "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41, "
            "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date");
}

TEST(Signer, Digests) {
  EXPECT_EQ(hex_sha256(std::string()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_md5(std::string("abc")), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Signer, RequestTimeFollowsTheSkewAndFallsBackToLocalTime) {
  auto c = example_credentials("");
  c.skew = hours(2);
  auto shifted = request_time(c);
  EXPECT_LE(shifted, utc_now() - hours(2));
  EXPECT_GE(shifted, utc_now() - hours(2) - seconds(2));
  c.skew = time_duration(not_a_date_time);
  EXPECT_FALSE(request_time(c).is_special());
}

}  // namespace
}  // namespace objectstore
