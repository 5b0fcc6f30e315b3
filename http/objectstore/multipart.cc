// Multipart uploads of the object-store client.
#include "http/objectstore/client.hh"
#include "http/objectstore/limits.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("objectstore.multipart");

namespace objectstore {

namespace {
const char* const initiate_operation = "multipart initiation";
const char* const complete_operation = "multipart completion";
const char* const parts_operation = "parts listing";
const char* const completion_content_type = "text/xml";
const char* const listing_content_type = "application/data";
const char* const header_storage_class = "x-amz-storage-class";
const char* const reduced_redundancy = "REDUCED_REDUNDANCY";
const char* const completion_failed_template = "%s: completing the upload of %s failed: %s";
}  // namespace

std::string Client::initiate_multipart_upload(const std::string& name,
                                              const std::string& content_type) {
  VIMO_LOG_SCOPE(2, "%s: start an upload of %s", *this, name);
  auto path = object_path(name);
  VIMO_LOG(4, "path %s", path);
  auto request = this->request(false, path, initiate_operation, http::POST, {{"uploads", ""}},
                               {{header_storage_class, reduced_redundancy}}, content_type,
                               crypto::BytesView());
  return parse_upload_id(request->response().string());
}

std::string Client::upload_part(const std::string& name, const std::string& upload_id,
                                const crypto::BytesView& data, std::int32_t index,
                                const ProgressCallback& progress) {
  Table query{{"partNumber", vimo::format_string("%s", static_cast<std::int64_t>(index) + 1)},
              {"uploadId", upload_id}};
  return put_object(data, name, query, true, progress);
}

void Client::complete_multipart_upload(
    const std::string& name, const std::string& upload_id,
    const std::vector<std::pair<std::int32_t, std::string>>& parts) {
  VIMO_LOG_SCOPE(2, "%s: complete the upload of %s (%s parts)", *this, name, parts.size());
  try {
    auto document = completion_document(parts);
    auto request = this->request(false, object_path(name), complete_operation, http::POST,
                                 {{"uploadId", upload_id}}, {}, completion_content_type,
                                 crypto::BytesView(document));
    // The store may answer 200 and still report a failure in the document.
    auto body = request->response().string();
    if (!completion_succeeded(body)) {
      throw Error(vimo::format_string(completion_failed_template, *this, name,
                                      masked_answer(body, credentials)),
                  std::nullopt, std::nullopt);
    }
  } catch (const vimo::Exception& e) {
    VIMO_ERROR("%s: completing %s failed: %s", *this, name, e.what());
    throw;
  }
}

std::vector<PartInfo> Client::list_parts(const std::string& name, const std::string& upload_id) {
  VIMO_LOG_SCOPE(2, "%s: parts of the upload of %s", *this, name);
  std::vector<PartInfo> result;
  std::optional<std::int32_t> marker;
  while (true) {
    Table query{{"uploadId", upload_id}};
    if (marker) query["part-number-marker"] = vimo::format_string("%s", *marker);
    auto request = this->request(true, object_path(name), parts_operation, http::GET, query, {},
                                 listing_content_type, crypto::BytesView());
    auto page = parse_parts(request->response().string());
    result.insert(result.end(), page.parts.begin(), page.parts.end());
    if (!page.truncated) return result;
    // The next page starts after the highest part kept so far; before any
    // part was kept, after the highest part this page listed.
    std::int32_t next = page.last_number;
    if (!result.empty()) {
      next = 0;
      for (const auto& part : result) next = std::max(next, part.index + 1);
    }
    if (marker && next <= *marker) {
      throw AnswerError(
          vimo::format_string("%s: part listing does not move past %s", *this, *marker));
    }
    marker = next;
    VIMO_LOG(4, "next page after part %s", *marker);
  }
}

void Client::abort_multipart_upload(const std::string& name, const std::string& upload_id) {
  delete_object(name, {{"uploadId", upload_id}});
}

}  // namespace objectstore
