#include "http/objectstore/listing.hh"

#include <algorithm>
#include <iterator>
#include <set>

#include "http/objectstore/document.hh"
#include "http/objectstore/errors.hh"
#include "http/objectstore/limits.hh"
#include "http/request/utility.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("objectstore.listing");

namespace objectstore {

namespace {
const char* const listing_what = "object listing";
const char* const initiation_what = "multipart initiation";
const char* const completion_what = "multipart completion";
const char* const parts_what = "part listing";
}  // namespace

ListingPage parse_listing_page(const std::string& prefix, const std::string& body) {
  auto document =
      read_document(body, listing_what, limits::listing_size_max, limits::listing_elements_max);
  const auto& root = child(document, "ListBucketResult", listing_what);
  std::string folder = prefix + "/";
  ListingPage page;
  std::string last;
  for (const auto& entry : root) {
    if (entry.first == "CommonPrefixes") {
      last = std::max(last, text_at(entry.second, "Prefix", listing_what));
      continue;
    }
    if (entry.first != "Contents") continue;
    auto key = text_at(entry.second, "Key", listing_what);
    if (key.find('\0') != std::string::npos) {
      throw AnswerError(vimo::format_string("%s: a key holds a zero byte", listing_what));
    }
    last = std::max(last, key);
    if (key == folder) continue;
    if (key.size() < folder.size() || key.compare(0, folder.size(), folder) != 0) {
      throw AnswerError(
          vimo::format_string("%s: key \"%s\" is not under \"%s\"", listing_what, key, folder));
    }
    ObjectInfo info;
    info.name = key.substr(folder.size());
    info.size = number_at<std::uint64_t>(entry.second, "Size", listing_what);
    VIMO_LOG(4, "listed %s (%s bytes)", info.name, info.size);
    page.objects.push_back(std::move(info));
  }
  page.truncated = root.get<std::string>("IsTruncated", "false") == "true";
  page.next_marker = root.get<std::string>("NextMarker", "");
  if (page.next_marker.empty()) page.next_marker = last;
  return page;
}

std::vector<ObjectInfo> parse_listing(const std::string& prefix, const std::string& body) {
  return parse_listing_page(prefix, body).objects;
}

std::vector<ObjectInfo> follow_listing(
    const std::function<ListingPage(const std::string& marker)>& fetch, const std::string& what) {
  std::vector<ObjectInfo> result;
  std::set<std::string> markers;
  std::string marker;
  while (true) {
    auto page = fetch(marker);
    result.insert(result.end(), std::make_move_iterator(page.objects.begin()),
                  std::make_move_iterator(page.objects.end()));
    if (!page.truncated) return result;
    if (page.next_marker.empty())
      throw AnswerError(
          vimo::format_string("%s: a page says more follows but names no marker", what));
    // A store whose markers come round again would keep us listing for ever.
    if (!markers.insert(page.next_marker).second)
      throw AnswerError(
          vimo::format_string("%s: marker \"%s\" repeats an earlier one", what, page.next_marker));
    marker = std::move(page.next_marker);
  }
}

std::string deletion_document(const std::string& prefix, const std::vector<ObjectInfo>& objects,
                              std::size_t begin, std::size_t end) {
  std::string out = "<Delete><Quiet>true</Quiet>";
  for (std::size_t i = begin; i < end; ++i) {
    out += "<Object><Key>" + http::xml_escape(prefix + "/" + objects[i].name) + "</Key></Object>";
  }
  out += "</Delete>";
  return out;
}

std::string parse_upload_id(const std::string& body) {
  auto document = read_document(body, initiation_what, limits::document_size_max);
  return text_at(document, "InitiateMultipartUploadResult.UploadId", initiation_what);
}

std::string completion_document(const std::vector<std::pair<std::int32_t, std::string>>& parts) {
  std::string out = "<CompleteMultipartUpload>";
  for (const auto& part : parts) {
    out += vimo::format_string("<Part><PartNumber>%s</PartNumber><ETag>%s</ETag></Part>",
                               static_cast<std::int64_t>(part.first) + 1,
                               http::xml_escape(part.second));
  }
  out += "</CompleteMultipartUpload>";
  return out;
}

bool completion_succeeded(const std::string& body) {
  auto document = read_document(body, completion_what, limits::document_size_max);
  return !document.get_child_optional("Error") &&
         document.get_child_optional("CompleteMultipartUploadResult");
}

PartsPage parse_parts(const std::string& body) {
  auto document =
      read_document(body, parts_what, limits::listing_size_max, limits::listing_elements_max);
  const auto& root = child(document, "ListPartsResult", parts_what);
  PartsPage page;
  for (const auto& entry : root) {
    if (entry.first != "Part") continue;
    auto etag = text_at(entry.second, "ETag", parts_what);
    auto number = number_at<std::int32_t>(entry.second, "PartNumber", parts_what);
    if (number < 1) {
      throw AnswerError(vimo::format_string("%s: part number %s", parts_what, number));
    }
    auto size = number_at<std::int64_t>(entry.second, "Size", parts_what);
    PartInfo part{number - 1, etag};
    VIMO_LOG(4, "part %s: %s, %s bytes", part.index, etag, size);
    if (number > page.last_number) page.last_number = number;
    if (size >= limits::part_size_min) {
      page.parts.push_back(std::move(part));
    } else {
      VIMO_WARNING("part %s (%s) of %s bytes is too small to keep", part.index, etag, size);
    }
  }
  page.truncated = root.get<std::string>("IsTruncated", "false") == "true";
  return page;
}

}  // namespace objectstore
