#include "http/objectstore/etag.hh"

#include <gtest/gtest.h>

#include "http/objectstore/errors.hh"

namespace objectstore {
namespace {

TEST(Etag, DigestReadCaseBlindAndMultipartSkipped) {
  const std::string md5 = "900150983cd24fb0d6963f7d28e17f72";
  struct Row {
    std::string etag;
    std::optional<std::string> digest;
  };
  const Row rows[] = {
      {"\"" + md5 + "\"", md5},
      {md5, md5},
      {"\"900150983CD24FB0D6963F7D28E17F72\"", md5},
      {"W/\"" + md5 + "\"", md5},
      {"w/" + md5, md5},
      // Multipart: the digest of the parts' digests, and their count.
      {"\"" + md5 + "-3\"", std::nullopt},
      {"\"900150983CD24FB0D6963F7D28E17F72-12\"", std::nullopt},
      // A hyphen alone does not make an ETag multipart.
      {"\"abc-def\"", std::string("abc-def")},
      {"\"" + md5 + "-\"", md5 + "-"},
      {"\"" + md5 + "-x\"", md5 + "-x"},
      {"\"-" + md5 + "\"", "-" + md5},
  };
  for (const auto& row : rows) EXPECT_EQ(etag_digest(row.etag), row.digest) << row.etag;
  for (const char* empty : {"", "\"\"", "W/\"\""}) EXPECT_THROW(etag_digest(empty), AnswerError);
}

}  // namespace
}  // namespace objectstore
