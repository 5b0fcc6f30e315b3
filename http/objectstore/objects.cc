// Object operations and listings of the object-store client.
#include <algorithm>

#include <boost/lexical_cast.hpp>

#include "crypto/digest.hh"
#include "http/objectstore/client.hh"
#include "http/objectstore/etag.hh"
#include "http/objectstore/limits.hh"
#include "http/objectstore/signer.hh"
#include "vimo/bytes/base64.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("objectstore.objects");

namespace objectstore {

namespace {
const char* const upload_content_type = "application/x-chunk";
const char* const data_content_type = "application/data";
const char* const deletion_content_type = "text/xml";
const char* const transfer_operation = "transfer of %s";
const char* const delete_operation = "deletion";
const char* const listing_operation = "listing";
const char* const prefix_delete_operation = "prefix deletion";
const char* const header_storage_class = "x-amz-storage-class";
const char* const reduced_redundancy = "REDUCED_REDUNDANCY";
const char* const header_range = "range";
const char* const header_etag = "ETag";
const char* const header_content_range = "Content-Range";
const char* const integrity_template = "%s: body digest %s differs from ETag %s";

std::string table_text(const Table& table) {
  std::string out;
  for (const auto& entry : table) out += entry.first + "=" + entry.second + " ";
  return out.empty() ? out : out.substr(0, out.size() - 1);
}

std::string body_string(http::Request& request) { return request.response().string(); }
}  // namespace

std::string Client::put_object(const crypto::BytesView& data, const std::string& name,
                               const Table& query, bool default_storage_class,
                               const ProgressCallback& progress) {
  VIMO_LOG_SCOPE(2, "%s: put %s (%s bytes)", *this, name, data.size());
  auto path = object_path(name);
  VIMO_LOG(3, "path %s", path);
  Table headers;
  if (!default_storage_class) headers[header_storage_class] = reduced_redundancy;
  auto request =
      this->request(true, path, vimo::format_string(transfer_operation, table_text(query)),
                    http::PUT, query, headers, upload_content_type, data, {}, progress);
  auto etag = response_header(*request, header_etag);
  return etag ? *etag : std::string();
}

vimo::Buffer Client::get_object(const std::string& name, const Table& headers) {
  VIMO_LOG_SCOPE(2, "%s: get %s", *this, name);
  auto path = object_path(name);
  VIMO_LOG(3, "path %s", path);
  auto request =
      this->request(true, path, vimo::format_string(transfer_operation, table_text(headers)),
                    http::GET, {}, headers, data_content_type, crypto::BytesView());
  auto body = request->response();
  auto etag = response_header(*request, header_etag);
  if (!etag) throw AnswerError(vimo::format_string("%s: answer for %s has no ETag", *this, path));
  // A multipart object's ETag is no digest of its bytes.
  auto const digest = etag_digest(*etag);
  if (!digest) return body;
  auto md5 = hex_md5(crypto::BytesView(body));
  if (md5 != *digest) {
    throw IntegrityError(vimo::format_string(integrity_template, *this, md5, *etag), std::nullopt,
                         std::nullopt);
  }
  return body;
}

vimo::Buffer Client::get_object_range(const std::string& name, std::uint64_t offset,
                                      std::uint64_t size) {
  VIMO_LOG_SCOPE(2, "%s: get %s bytes of %s from %s", *this, size, name, offset);
  if (size == 0) return vimo::Buffer();
  std::uint64_t last = offset + size - 1;
  Table headers{{header_range, vimo::format_string("bytes=%s-%s", offset, last)}};
  auto path = object_path(name);
  auto request =
      this->request(true, path, vimo::format_string(transfer_operation, table_text(headers)),
                    http::GET, {}, headers, data_content_type, crypto::BytesView());
  auto body = request->response();
  // The object's ETag covers the whole object, so the range is checked by
  // its place and length instead.
  if (request->status() == 206) {
    auto range = response_header(*request, header_content_range);
    auto expected = vimo::format_string("bytes %s-%s/", offset, offset + body.size() - 1);
    if (!range || range->compare(0, expected.size(), expected) != 0 || body.size() > size) {
      throw AnswerError(vimo::format_string("%s: %s answered range \"%s\" with %s bytes for %s",
                                            *this, path, range ? *range : std::string(),
                                            body.size(), headers.at(header_range)));
    }
    return body;
  }
  // A store that ignores ranges sends the whole object.
  if (offset >= body.size()) return vimo::Buffer();
  auto count = std::min<std::uint64_t>(size, body.size() - offset);
  return vimo::Buffer(body.data() + offset, static_cast<vimo::Buffer::Size>(count));
}

void Client::delete_object(const std::string& name, const Table& query) {
  VIMO_LOG_SCOPE(2, "%s: delete %s", *this, name);
  auto path = object_path(name);
  VIMO_LOG(3, "path %s", path);
  this->request(false, path, delete_operation, http::DELETE, query, {}, data_content_type,
                crypto::BytesView());
}

std::vector<ObjectInfo> Client::list_objects(const std::string& marker) {
  return list_page(marker.empty() ? marker : credentials.key_prefix + "/" + marker).objects;
}

ListingPage Client::list_page(const std::string& marker_key) {
  VIMO_LOG_SCOPE(2, "%s: list after \"%s\"", *this, marker_key);
  const auto& prefix = credentials.key_prefix;
  Table query{{"prefix", prefix + "/"}, {"delimiter", "/"}};
  if (!marker_key.empty()) query["marker"] = marker_key;
  auto request = this->request(true, "/", listing_operation, http::GET, query, {},
                               data_content_type, crypto::BytesView());
  return parse_listing_page(prefix, body_string(*request));
}

std::vector<ObjectInfo> Client::list_all_objects() {
  return follow_listing([this](const std::string& marker) { return list_page(marker); },
                        vimo::format_string("%s: listing", *this));
}

void Client::delete_prefix() {
  VIMO_LOG(3, "%s: delete everything", *this);
  auto objects = list_all_objects();
  VIMO_LOG(3, "%s objects to delete", objects.size());
  for (std::size_t begin = 0; begin < objects.size(); begin += limits::delete_batch_size) {
    auto end = std::min(objects.size(), begin + limits::delete_batch_size);
    auto document = deletion_document(credentials.key_prefix, objects, begin, end);
    auto digest = crypto::hash(crypto::BytesView(document), crypto::DigestAlgorithm::md5);
    Table headers{{"content-md5", vimo::base64::encode(digest.buffer()).string()}};
    this->request(false, "/", prefix_delete_operation, http::POST, {{"delete", ""}}, headers,
                  deletion_content_type, crypto::BytesView(document));
  }
  delete_object(credentials.key_prefix);
}

}  // namespace objectstore
