#include "http/objectstore/listing.hh"

#include <functional>

#include <gtest/gtest.h>

#include "http/objectstore/document.hh"
#include "http/objectstore/errors.hh"
#include "http/objectstore/limits.hh"
#include "vimo/core/format.hh"

namespace objectstore {
namespace {

std::string listing(const std::string& contents) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult "
         "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>b</Name>" +
         contents + "</ListBucketResult>";
}

std::string entry(const std::string& key, const std::string& size) {
  return "<Contents><Key>" + key + "</Key><Size>" + size + "</Size></Contents>";
}

TEST(Listing, NamesUnderThePrefixWithoutThePlaceholder) {
  auto page =
      parse_listing("tx", listing(entry("tx/", "0") + entry("tx/a b", "5") +
                                  "<CommonPrefixes><Prefix>tx/d/</Prefix></CommonPrefixes>" +
                                  entry("tx/c&amp;d", "18446744073709551615")));
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].name, "a b");
  EXPECT_EQ(page[0].size, 5u);
  EXPECT_EQ(page[1].name, "c&d");
  EXPECT_EQ(page[1].size, 18446744073709551615u);
}

TEST(Listing, BadListingsAreAnswerErrors) {
  const std::string rows[] = {
      "<Other/>",
      listing("<Contents><Size>1</Size></Contents>"),
      listing("<Contents><Key>tx/a</Key></Contents>"),
      listing(entry("tx/a", "many")),
      listing(entry("tx/a", "-1")),
      listing(entry("t", "1")),
      listing(entry("other/a", "1")),
      listing(entry("tx/a&#0;b", "1")),
      listing(entry(std::string("tx/a\0b", 6), "1")),
      "<ListBucketResult>",
  };
  for (const auto& row : rows) EXPECT_THROW(parse_listing("tx", row), AnswerError) << row;
}

std::string repeat(const std::string& text, std::size_t n) {
  std::string out;
  out.reserve(text.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += text;
  return out;
}

TEST(Listing, AnswersAreRefusedPastTheirElementsAsWellAsTheirBytes) {
  // A full page as a store writes it (1000 keys, nine elements each) is
  // read whole.
  std::string full;
  for (int i = 0; i < 1000; ++i)
    full += vimo::format_string(
        "<Contents><Key>tx/%s</Key><LastModified>2024-01-01T00:00:00.000Z</LastModified>"
        "<ETag>\"d41d8cd98f00b204e9800998ecf8427e\"</ETag><Size>%s</Size>"
        "<StorageClass>STANDARD</StorageClass><Owner><ID>1</ID><DisplayName>o</DisplayName>"
        "</Owner></Contents>",
        i, i);
  EXPECT_EQ(parse_listing("tx", listing("<IsTruncated>false</IsTruncated>" + full)).size(), 1000u);
  // Two million empty elements, just under the page's byte limit, would make
  // a tree of about 80 times its text. The reader counts every element it
  // makes and stops at the first past the limit, so the tree never held
  // more than the limit's elements.
  struct Row {
    std::string text;
    std::function<void(const std::string&)> read;
    std::size_t limit;
  };
  auto parts = [](const std::string& text) { parse_parts(text); };
  auto error = [](const std::string& text) {
    read_document(text, "error answer", limits::document_size_max);
  };
  const Row rows[] = {
      {listing(repeat("<a/>", 2000000)), [](const std::string& text) { parse_listing("tx", text); },
       limits::listing_elements_max},
      {"<ListPartsResult>" + repeat("<Part></Part>", 600000) + "</ListPartsResult>", parts,
       limits::listing_elements_max},
      // Attributes are elements of the tree too.
      {"<Error" + repeat(" a=\"\"", 100000) + "/>", error, limits::document_elements_max},
      {"<Error>" + repeat("<a/>", 200000) + "</Error>", error, limits::document_elements_max},
      // Bytes past the limit are refused before any is read.
      {"<Error>" + std::string(limits::document_size_max, ' ') + "</Error>", error,
       limits::document_size_max},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 40));
    ASSERT_LT(row.text.size(), limits::listing_size_max);
    try {
      row.read(row.text);
      ADD_FAILURE() << "read whole";
    } catch (const TooLargeError& e) {
      EXPECT_EQ(e.limit(), row.limit) << e.what();
    }
  }
}

TEST(Listing, PageSaysWhetherMoreFollowsAndWhere) {
  struct Row {
    std::string body;
    bool truncated;
    std::string next_marker;
  };
  const Row rows[] = {
      {listing("<IsTruncated>true</IsTruncated>" + entry("tx/a", "1") + entry("tx/c", "1") +
               "<CommonPrefixes><Prefix>tx/b/</Prefix></CommonPrefixes>"),
       true, "tx/c"},
      {listing("<IsTruncated>true</IsTruncated>" + entry("tx/a", "1") +
               "<CommonPrefixes><Prefix>tx/d/</Prefix></CommonPrefixes>"),
       true, "tx/d/"},
      {listing("<IsTruncated>true</IsTruncated><NextMarker>tx/z</NextMarker>" + entry("tx/a", "1")),
       true, "tx/z"},
      {listing("<IsTruncated>false</IsTruncated>" + entry("tx/a", "1")), false, "tx/a"},
      {listing(""), false, ""},
  };
  for (const auto& row : rows) {
    auto page = parse_listing_page("tx", row.body);
    EXPECT_EQ(page.truncated, row.truncated) << row.body;
    EXPECT_EQ(page.next_marker, row.next_marker) << row.body;
  }
}

TEST(Listing, FollowsTruncatedPagesAndStopsOnMarkersThatComeRound) {
  auto page = [](std::vector<std::string> names, bool truncated, std::string marker) {
    ListingPage p;
    for (auto& name : names) p.objects.push_back({name, 1});
    p.truncated = truncated;
    p.next_marker = marker;
    return p;
  };
  struct Row {
    std::vector<ListingPage> pages;
    std::size_t objects;  // 0: the listing must fail
  };
  const Row rows[] = {
      // Short pages that still say more follows (a sub-folder took a slot).
      {{page({"a", "b"}, true, "tx/b"), page({"c"}, true, "tx/d/"), page({"e"}, false, "")}, 4},
      {{page({"a"}, false, "tx/a")}, 1},
      // Markers that alternate, or stand still, never end.
      {{page({"a"}, true, "tx/a"), page({"b"}, true, "tx/b"), page({"a"}, true, "tx/a"),
        page({"b"}, true, "tx/b")},
       0},
      {{page({"a"}, true, "tx/a"), page({"a"}, true, "tx/a")}, 0},
      {{page({"a"}, true, "")}, 0},
  };
  for (const auto& row : rows) {
    std::vector<std::string> asked;
    auto fetch = [&](const std::string& marker) {
      asked.push_back(marker);
      return asked.size() <= row.pages.size() ? row.pages[asked.size() - 1] : ListingPage();
    };
    if (row.objects == 0) {
      EXPECT_THROW(follow_listing(fetch, "t"), AnswerError);
      EXPECT_LE(asked.size(), row.pages.size());
    } else {
      EXPECT_EQ(follow_listing(fetch, "t").size(), row.objects);
      EXPECT_EQ(asked.size(), row.pages.size());
      EXPECT_EQ(asked[0], "");
      for (std::size_t i = 1; i < asked.size(); ++i)
        EXPECT_EQ(asked[i], row.pages[i - 1].next_marker);
    }
  }
}

TEST(Listing, DeletionDocumentEscapesKeys) {
  std::vector<ObjectInfo> objects{{"a", 1}, {"b<&", 2}, {"c", 3}};
  EXPECT_EQ(deletion_document("tx", objects, 1, 3),
            "<Delete><Quiet>true</Quiet><Object><Key>tx/b&lt;&amp;</Key></Object>"
            "<Object><Key>tx/c</Key></Object></Delete>");
  // The store reads back the key as written.
  auto document = read_document(deletion_document("tx", objects, 1, 2), "t", 1000);
  EXPECT_EQ(text_at(document, "Delete.Object.Key", "t"), "tx/b<&");
}

TEST(Multipart, CompletionDocumentNumbersFromOne) {
  EXPECT_EQ(completion_document({{0, "\"e0\""}, {4, "\"e4\""}}),
            "<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>&quot;e0&quot;</ETag>"
            "</Part><Part><PartNumber>5</PartNumber><ETag>&quot;e4&quot;</ETag></Part>"
            "</CompleteMultipartUpload>");
}

TEST(Multipart, UploadIdAndCompletionAnswers) {
  EXPECT_EQ(parse_upload_id("<InitiateMultipartUploadResult><Bucket>b</Bucket><UploadId>u-1"
                            "</UploadId></InitiateMultipartUploadResult>"),
            "u-1");
  EXPECT_THROW(parse_upload_id("<InitiateMultipartUploadResult/>"), AnswerError);
  EXPECT_TRUE(completion_succeeded(
      "<CompleteMultipartUploadResult><ETag>x</ETag></CompleteMultipartUploadResult>"));
  EXPECT_FALSE(completion_succeeded("<Error><Code>InternalError</Code></Error>"));
  EXPECT_FALSE(completion_succeeded("<Other/>"));
}

std::string part(int number, std::int64_t size) {
  return vimo::format_string(
      "<Part><PartNumber>%s</PartNumber><ETag>\"e%s\"</ETag><Size>%s</Size>"
      "</Part>",
      number, number, size);
}

TEST(Multipart, PartListingKeepsFullPartsOnly) {
  const std::int64_t mib = 1024 * 1024;
  auto page = parse_parts("<ListPartsResult><IsTruncated>true</IsTruncated>" + part(1, 5 * mib) +
                          part(2, 5 * mib) + part(3, mib) + "</ListPartsResult>");
  ASSERT_EQ(page.parts.size(), 2u);
  EXPECT_EQ(page.parts[0].index, 0);
  EXPECT_EQ(page.parts[0].etag, "\"e1\"");
  EXPECT_EQ(page.parts[1].index, 1);
  EXPECT_TRUE(page.truncated);
  EXPECT_EQ(page.last_number, 3);
  EXPECT_FALSE(parse_parts("<ListPartsResult/>").truncated);
  const std::string bad[] = {
      "<Other/>",
      "<ListPartsResult><Part><PartNumber>1</PartNumber><Size>1</Size></Part></ListPartsResult>",
      "<ListPartsResult>" + part(0, 5 * mib) + "</ListPartsResult>",
      "<ListPartsResult><Part><PartNumber>x</PartNumber><ETag>e</ETag><Size>1</Size></Part>"
      "</ListPartsResult>",
  };
  for (const auto& row : bad) EXPECT_THROW(parse_parts(row), AnswerError) << row;
}

}  // namespace
}  // namespace objectstore
