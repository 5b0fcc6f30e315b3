#include "engine/machine/store/upload_multipart.hh"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sstream>

#include <boost/any.hpp>
#include <boost/filesystem/operations.hpp>

#include "engine/machine/store/store_limits.hh"
#include "http/objectstore/errors.hh"
#include "sched/core/background.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/sync/scope.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/file.hh"
#include "vimo/json/json.hh"

VIMO_LOG_COMPONENT("engine.transfer.MultipartUpload");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;

namespace {
constexpr const char* id_member = "upload_id";
constexpr const char* part_member = "part_size";
constexpr const char* identity_member = "identity";
constexpr const char* default_type = "application/octet-stream";
constexpr const char* short_read =
    "%s changed while it was uploaded: part %s of %s read %s bytes, not %s";
constexpr const char* no_etag = "the store answered part %s of %s without ETag %s times";
constexpr const char* bad_parts = "the store holds parts %s of %s, not exactly 1 to %s";
constexpr const char* worker_name = "part %s";

// Extension (without dot, exact case) to content type.
const std::map<std::string, std::string>& content_types() {
  static const std::map<std::string, std::string> table{
      {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},     {"png", "image/png"},
      {"gif", "image/gif"},       {"pdf", "application/pdf"}, {"zip", "application/zip"},
      {"txt", "text/plain"},      {"mp4", "video/mp4"},       {"mov", "video/quicktime"},
      {"mp3", "audio/mpeg"},      {"html", "text/html"},      {"tar", "application/x-tar"},
      {"gz", "application/gzip"},
  };
  return table;
}

// What identifies the file an upload belongs to.
std::string file_identity(const bfs::path& file, std::uint64_t size) {
  return vimo::format_string("%s:%s:%s", file.filename().string(), size,
                             static_cast<std::int64_t>(bfs::last_write_time(file)));
}

// Reads `size` bytes at `offset` with pread (no shared file position, so
// parts can be read side by side); fewer only at the end of the file.
void read_at(const vimo::fs::File& file, std::uint64_t offset, vimo::Buffer& out,
             std::uint64_t size) {
  out.size(static_cast<vimo::Buffer::Size>(size));
  std::uint64_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(file.descriptor(), out.data() + done, size - done,
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw bfs::filesystem_error(
          "read", file.path(), boost::system::error_code(errno, boost::system::system_category()));
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  out.size(static_cast<vimo::Buffer::Size>(done));
}
}  // namespace

std::string UploadSession::text() const {
  vimo::json::Object root;
  root[id_member] = upload_id;
  root[part_member] = static_cast<std::int64_t>(part_size);
  root[identity_member] = identity;
  return vimo::json::write_string(root);
}

boost::optional<UploadSession> UploadSession::parse(const std::string& text) {
  try {
    std::istringstream in(text);
    const boost::any tree = vimo::json::read(in);
    const auto& root = boost::any_cast<const vimo::json::Object&>(tree);
    UploadSession session;
    session.upload_id = boost::any_cast<std::string>(root.at(id_member));
    const auto part = boost::any_cast<std::int64_t>(root.at(part_member));
    session.identity = boost::any_cast<std::string>(root.at(identity_member));
    if (session.upload_id.empty() || part <= 0) return boost::none;
    session.part_size = static_cast<std::uint64_t>(part);
    return session;
  } catch (const std::exception& e) {
    VIMO_LOG(2, "kept upload state is not a session (%s): starting afresh", e.what());
    return boost::none;
  }
}

std::uint64_t part_size_for(std::uint64_t size, std::int64_t setting) {
  std::uint64_t chunk = store_limits::part_size_min;
  if (setting > 0 && static_cast<std::uint64_t>(setting) >= store_limits::part_size_min)
    chunk = static_cast<std::uint64_t>(setting);
  chunk = std::max(chunk, size / store_limits::part_count_divisor);
  return chunk;
}

std::string content_type_for(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return default_type;
  const auto found = content_types().find(name.substr(dot + 1));
  return found == content_types().end() ? default_type : found->second;
}

MultipartUpload::MultipartUpload(objectstore::Client& client, const bfs::path& file,
                                 const boost::optional<std::string>& session, SaveSession save,
                                 std::int64_t part_size_setting, std::int32_t workers)
    : client_(client),
      file_(file),
      kept_(session),
      save_(std::move(save)),
      workers_(std::max<std::int32_t>(workers, 1)),
      key_(file.filename().string()) {
  size_ = bfs::file_size(file_);
  chunk_ = part_size_for(size_, part_size_setting);
  count_ = static_cast<std::int32_t>(size_ / chunk_ + (size_ % chunk_ ? 1 : 0));
  identity_ = file_identity(file_, size_);
  VIMO_LOG(2, "%s: %s bytes in %s parts of %s, %s workers", key_, size_, count_, chunk_, workers_);
}

float MultipartUpload::progress() const {
  if (size_ == 0) return parts_.empty() ? 0.0f : 1.0f;
  std::uint64_t done = stored_bytes_;
  for (const auto& part : in_flight_) done += part.second;
  return static_cast<float>(static_cast<double>(done) / static_cast<double>(size_));
}

void MultipartUpload::open_session() {
  boost::optional<UploadSession> session;
  if (kept_) session = UploadSession::parse(*kept_);
  if (session && (session->identity != identity_ || session->part_size != chunk_)) {
    VIMO_LOG(2, "%s: the kept upload belongs to %s in parts of %s: starting afresh", key_,
             session->identity, session->part_size);
    try {
      client_.abort_multipart_upload(key_, session->upload_id);
    } catch (const sched::Terminate&) {
      throw;
    } catch (const std::exception& e) {
      VIMO_LOG(2, "%s: the old upload stays behind: %s", key_, e.what());
    }
    session = boost::none;
  }
  if (session) {
    try {
      for (const auto& part : client_.list_parts(key_, session->upload_id)) {
        if (part.index >= 0 && part.index < count_ && !part.etag.empty())
          parts_[part.index] = part.etag;
      }
      upload_id_ = session->upload_id;
      listed_ = parts_.size();
      VIMO_LOG(2, "%s: continuing upload with %s of %s parts stored", key_, listed_, count_);
      return;
    } catch (const std::exception&) {
      if (!objectstore::not_found(std::current_exception())) throw;
      VIMO_LOG(1, "%s: the store no longer knows the upload: starting afresh", key_);
      parts_.clear();
    }
  }
  upload_id_ = client_.initiate_multipart_upload(key_, content_type_for(key_));
  save_(UploadSession{upload_id_, chunk_, identity_}.text());
  VIMO_LOG(2, "%s: new upload", key_);
}

void MultipartUpload::run() {
  VIMO_LOG_SCOPE(2, "%s: upload", key_);
  bytes_ = 0;
  if (size_ == 0) {
    client_.put_object(crypto::BytesView(), key_);
    parts_[0] = std::string();
    save_(boost::none);
    return;
  }
  open_session();
  stored_bytes_ = 0;
  for (const auto& part : parts_)
    stored_bytes_ += std::min<std::uint64_t>(chunk_, size_ - chunk_ * part.first);
  next_ = 0;
  {
    sched::Scope scope;
    for (std::int32_t k = 0; k < workers_; ++k)
      scope.run_background(vimo::format_string(worker_name, k), [this] { worker(); });
    sched::wait(scope);
  }
  std::vector<std::pair<std::int32_t, std::string>> list(parts_.begin(), parts_.end());
  bool exact = static_cast<std::int32_t>(list.size()) == count_;
  for (std::size_t i = 0; exact && i < list.size(); ++i)
    exact = list[i].first == static_cast<std::int32_t>(i) && !list[i].second.empty();
  if (!exact) throw UploadError(vimo::format_string(bad_parts, list.size(), count_, count_));
  client_.complete_multipart_upload(key_, upload_id_, list);
  save_(boost::none);
  VIMO_LOG(2, "%s: complete", key_);
}

void MultipartUpload::worker() {
  auto file = std::make_shared<vimo::fs::File>(file_, vimo::fs::File::Mode::read);
  // One part's room for all the parts of this worker: a fresh one per part
  // would be fresh pages for the kernel to clear and map every time.
  auto data = std::make_shared<vimo::Buffer>();
  while (true) {
    while (next_ < count_ && parts_.count(next_)) ++next_;
    if (next_ >= count_) return;
    const std::int32_t index = next_++;
    const std::uint64_t offset = chunk_ * static_cast<std::uint64_t>(index);
    const std::uint64_t expected = std::min(chunk_, size_ - offset);
    in_flight_[index] = 0;
    sched::background([file, data, offset, expected] { read_at(*file, offset, *data, expected); });
    if (data->size() != expected) {
      throw FileChanged(vimo::format_string(short_read, file_.string(), index + 1, count_,
                                            data->size(), expected));
    }
    std::string etag = send_part(index, *data);
    in_flight_.erase(index);
    parts_[index] = etag;
    stored_bytes_ += expected;
    bytes_ += expected;
    if (on_part) on_part(index);
  }
}

std::string MultipartUpload::send_part(std::int32_t index, const vimo::Buffer& data) {
  for (int attempt = 1;; ++attempt) {
    VIMO_LOG(3, "%s: part %s of %s, attempt %s", key_, index + 1, count_, attempt);
    std::string etag = client_.upload_part(key_, upload_id_, crypto::BytesView(data), index,
                                           [this, index](const http::Request::Progress& p) {
                                             auto found = in_flight_.find(index);
                                             if (found != in_flight_.end() && p.upload_current > 0)
                                               found->second =
                                                   static_cast<std::uint64_t>(p.upload_current);
                                           });
    if (!etag.empty()) return etag;
    VIMO_WARNING("%s: part %s of %s answered without ETag", key_, index + 1, count_);
    if (attempt >= store_limits::empty_etag_attempts)
      throw UploadError(vimo::format_string(no_etag, index + 1, count_, attempt));
  }
}

}  // namespace machine
}  // namespace engine
