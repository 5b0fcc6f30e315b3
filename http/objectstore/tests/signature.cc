#include "http/objectstore/signature.hh"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "http/objectstore/escape.hh"
#include "http/objectstore/signer.hh"
#include "vimo/core/format.hh"

namespace objectstore {
namespace {

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

const char* const example_secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
const char* const empty_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const char* const example_host = "examplebucket.s3.amazonaws.com";

ptime example_time() { return time_from_string("2013-05-24 00:00:00"); }

// The worked examples of the store's documentation for header-signed
// requests (examplebucket, 20130524T000000Z, us-east-1).
struct Example {
  const char* title;
  http::Method method;
  std::string path;  // already escaped
  Table query;
  Table headers;
  std::string payload_hash;
  std::string hashed_request;
  std::string signature;
};

std::vector<Example> examples() {
  const std::string put_hash = "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072";
  return {
      {"get object with range",
       http::GET,
       "/test.txt",
       {},
       {{"host", example_host},
        {"range", "bytes=0-9"},
        {"x-amz-content-sha256", empty_sha256},
        {"x-amz-date", "20130524T000000Z"}},
       empty_sha256,
       "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972",
       "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
      {"put object",
       http::PUT,
       canonical_path("/test$file.text"),
       {},
       {{"date", "Fri, 24 May 2013 00:00:00 GMT"},
        {"host", example_host},
        {"x-amz-content-sha256", put_hash},
        {"x-amz-date", "20130524T000000Z"},
        {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
       put_hash,
       "9e0e90d9c76de8fa5b200d8c849cd5b8dc7a3be3951ddb7f6a76b4158342019d",
       "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
      {"get bucket lifecycle",
       http::GET,
       "/",
       {{"lifecycle", ""}},
       {{"host", example_host},
        {"x-amz-content-sha256", empty_sha256},
        {"x-amz-date", "20130524T000000Z"}},
       empty_sha256,
       "9766c798316ff2757b517bc739a67f6213b4ab36dd5da2f94eaebf79c77395ca",
       "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
      {"list objects",
       http::GET,
       "/",
       {{"max-keys", "2"}, {"prefix", "J"}},
       {{"host", example_host},
        {"x-amz-content-sha256", empty_sha256},
        {"x-amz-date", "20130524T000000Z"}},
       empty_sha256,
       "df57d21db20da04d7fa30298dd4488ba3a2b47ca3a489c74750e0f1e7df1b9b7",
       "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
  };
}

TEST(Signature, PublishedExamplesReproduce) {
  for (const auto& example : examples()) {
    SCOPED_TRACE(example.title);
    CanonicalRequest request(example.method, example.path, example.query, example.headers,
                             header_names(example.headers), example.payload_hash);
    auto hashed = hex_digest(request);
    EXPECT_EQ(hashed, example.hashed_request) << request;
    CredentialScope scope(example_time(), Service::s3, "us-east-1");
    EXPECT_EQ(scope.text(), "20130524/us-east-1/s3/aws4_request");
    StringToSign text(example_time(), scope, hashed, Algorithm::hmac_sha256);
    EXPECT_EQ(text.text(),
              "AWS4-HMAC-SHA256\n20130524T000000Z\n"
              "20130524/us-east-1/s3/aws4_request\n" +
                  example.hashed_request);
    SigningKey key(example_secret, example_time(), "us-east-1", Service::s3);
    EXPECT_EQ(key.sign(text.text()), example.signature);
  }
}

TEST(Signature, CanonicalRequestLayoutOfTheRangeExample) {
  auto example = examples().front();
  CanonicalRequest request(example.method, example.path, example.query, example.headers,
                           header_names(example.headers), example.payload_hash);
  EXPECT_EQ(
      request.text(),
      "GET\n/test.txt\n\n"
      "host:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
      "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
      "x-amz-date:20130524T000000Z\n\n"
      "host;range;x-amz-content-sha256;x-amz-date\n"
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Signature, DerivedKeyOfTheGeneralExampleSignsLikeThePublishedOne) {
  // The general signing example: IAM, 20150830, us-east-1; its derived key
  // is c4afb1cc...a4b9 and its string to sign gives 5d672d79...b2d7.
  auto time = time_from_string("2015-08-30 12:36:00");
  SigningKey key("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", time, "us-east-1", Service::iam);
  std::string text =
      "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/iam/aws4_request\n"
      "f536975d06c0309214f805bb90ccff089219ecd68b2577efef23edd43b7e1a59";
  EXPECT_EQ(key.sign(text), "5d672d79c15b13162d9279b0855cfba6789a8edb4c82c400e06b5924a6f2b5d7");
  EXPECT_EQ(key.stringify(), "SigningKey(hidden)");
}

TEST(Signature, EmptyQueryAndSignedHeadersLeaveEmptyLines) {
  CanonicalRequest request(http::DELETE, "/a", {}, {}, {}, "h");
  EXPECT_EQ(request.text(), "DELETE\n/a\n\n\n\n\nh");
}

TEST(Signature, CanonicalQueryEscapesNamesAndValues) {
  struct Row {
    Table query;
    std::string expected;
  } rows[] = {
      {{}, ""},
      {{{"a", "1"}, {"b", "x y"}}, "a=1&b=x%20y"},
      {{{"prefix", "p/q"}}, "prefix=p%2Fq"},
      {{{"Az09-._~", "Az09-._~"}}, "Az09-._~=Az09-._~"},
      {{{"delete", ""}}, "delete="},
      {{{"k+", "\xc3\xa9"}}, "k%2B=%C3%A9"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(CanonicalRequest::canonical_query(row.query), row.expected);
}

TEST(Signature, HeaderNamesDifferingInCaseStayTwoLines) {
  Table headers{{"Host", "a"}, {"host", "b"}};
  EXPECT_EQ(CanonicalRequest::canonical_headers(headers), "host:a\nhost:b");
  EXPECT_EQ(CanonicalRequest::signed_headers({"Host", "X-Amz-Date"}), "host;x-amz-date");
  EXPECT_EQ(CanonicalRequest::canonical_headers({{"a", " spaced "}}), "a: spaced ");
}

TEST(Signature, FractionalSecondsDoNotChangeTheStamp) {
  auto whole = time_from_string("2013-05-24 01:02:03");
  auto fraction = whole + boost::posix_time::microseconds(456789);
  EXPECT_EQ(stamp_form(fraction), "20130524T010203Z");
  EXPECT_EQ(stamp_form(whole), stamp_form(fraction));
  EXPECT_EQ(date_form(fraction), "20130524");
}

TEST(Signature, EnumerationTexts) {
  EXPECT_EQ(vimo::format_string("%s %s %s %s %s", Algorithm::hmac_sha256, ScopeTerminator::request,
                                Service::iam, Service::s3, Service::sts),
            "AWS4-HMAC-SHA256 aws4_request iam s3 sts");
}

TEST(Escape, PathBytes) {
  struct Row {
    std::string path;
    std::string expected;
  } rows[] = {
      {"/p/a b", "/p/a%20b"},       {"/p/a+b", "/p/a%2Bb"},   {"/p/~x/y", "/p/~x/y"},
      {"/p/\xff\x01", "/p/%FF%01"}, {"/p/100%", "/p/100%25"},
  };
  for (const auto& row : rows) EXPECT_EQ(canonical_path(row.path), row.expected);
}

}  // namespace
}  // namespace objectstore
