#pragma once
// The store's listing and multipart documents: reading answers, writing
// request bodies.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace objectstore {

/// ObjectInfo is one listed object: its name under the prefix and its size.
struct ObjectInfo {
  std::string name;
  std::uint64_t size = 0;
};

/// PartInfo is one stored part of a multipart upload: its index (part
/// number minus 1) and its ETag as the store lists it, quotes included.
struct PartInfo {
  std::int32_t index = 0;
  std::string etag;
};

/// One page of a part listing: the parts kept, whether the store has more,
/// and the highest part number the page listed.
struct PartsPage {
  std::vector<PartInfo> parts;
  bool truncated = false;
  std::int32_t last_number = 0;
};

/// ListingPage is one page of an object listing: its objects, whether the
/// store holds more, and the key the next page starts after.
struct ListingPage {
  std::vector<ObjectInfo> objects;
  bool truncated = false;
  /// NextMarker when the page names one, else the greatest key or common
  /// prefix it lists; empty for a page that lists nothing.
  std::string next_marker;
};

/// One listing page under `prefix`, objects in the answer's order; the
/// prefix's own folder placeholder is left out. A page that is not a
/// listing, an entry without key or size, a key outside the prefix or with a
/// zero byte, or a size that is not a number raises AnswerError.
ListingPage parse_listing_page(const std::string& prefix, const std::string& body);
/// The objects of `parse_listing_page`.
std::vector<ObjectInfo> parse_listing(const std::string& prefix, const std::string& body);

/// Every object of a listing: `fetch` answers the page after a marker key
/// (empty for the first page), and pages are fetched while the store says
/// it holds more. A truncated page without a next marker, or a marker that
/// repeats an earlier one (a listing that would never end), raises
/// AnswerError naming `what`.
std::vector<ObjectInfo> follow_listing(
    const std::function<ListingPage(const std::string& marker)>& fetch, const std::string& what);

/// The multi-object deletion body for the named objects under the prefix.
std::string deletion_document(const std::string& prefix, const std::vector<ObjectInfo>& objects,
                              std::size_t begin, std::size_t end);

/// The upload identifier of an initiation answer.
std::string parse_upload_id(const std::string& body);

/// The body that completes an upload of the given (index, ETag) parts.
std::string completion_document(const std::vector<std::pair<std::int32_t, std::string>>& parts);

/// Whether a completion answer reports success: a result element and no
/// error element.
bool completion_succeeded(const std::string& body);

/// One page of a part listing; parts below the minimum kept size are left
/// out with a warning.
PartsPage parse_parts(const std::string& body);

}  // namespace objectstore
