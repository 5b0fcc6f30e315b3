#include "engine/machine/store/upload_resumable.hh"

#include <boost/filesystem/operations.hpp>

#include "engine/machine/store/store_access.hh"
#include "engine/machine/store/store_limits.hh"
#include "http/objectstore/client.hh"
#include "http/request/request.hh"
#include "sched/core/wait.hh"
#include "sched/net/errors.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/file.hh"

VIMO_LOG_COMPONENT("engine.transfer.ResumableUpload");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;

namespace {
constexpr const char* range_query = "bytes */*";
constexpr const char* range_format = "bytes %s-%s/%s";
constexpr const char* final_format = "bytes */%s";
constexpr const char* content_range = "Content-Range";
constexpr const char* range_header = "Range";
constexpr const char* content_type = "application/octet-stream";
constexpr const char* bad_range = "the upload address answered the range %s for a file of %s bytes";
constexpr std::int32_t refresh_statuses[] = {401, 403, 404, 410, 412};

http::Configuration configuration(bool chunk) {
  if (chunk)
    return http::Configuration(sched::OptionalDuration(),
                               sched::duration_seconds(store_limits::upload_stall_seconds), 1);
  return http::Configuration(sched::duration_seconds(store_limits::status_query_seconds),
                             sched::OptionalDuration(), 1);
}

std::string short_body(http::Request& request) {
  std::string body = request.response().string();
  if (body.size() > store_limits::error_body_bytes) body.resize(store_limits::error_body_bytes);
  return body;
}
}  // namespace

ResumableUpload::ResumableUpload(std::string address, const bfs::path& file, Refresh refresh,
                                 Progress progress)
    : address_(std::move(address)),
      file_(file),
      refresh_(std::move(refresh)),
      progress_(std::move(progress)) {}

bool ResumableUpload::refresh_status(std::int32_t status) {
  for (auto s : refresh_statuses)
    if (s == status) return true;
  return false;
}

void ResumableUpload::take_range(const std::string* range) {
  if (!range) {
    offset_ = 0;
    return;
  }
  // "bytes=0-N": the storage holds bytes 0 to N.
  const auto dash = range->find('-');
  std::uint64_t last = 0;
  try {
    if (dash == std::string::npos) throw std::invalid_argument("no dash");
    std::size_t used = 0;
    const std::string digits = range->substr(dash + 1);
    if (digits.empty() || digits[0] < '0' || digits[0] > '9')
      throw std::invalid_argument("no number");
    last = std::stoull(digits, &used);
  } catch (const std::exception&) {
    throw ResumableError(vimo::format_string(bad_range, *range, size_));
  }
  if (last >= size_) throw ResumableError(vimo::format_string(bad_range, *range, size_));
  offset_ = last + 1;
}

void ResumableUpload::refused(std::int32_t status, const std::string& body) {
  VIMO_WARNING("upload to %s answered %s: %s", file_.filename().string(), status, body);
  if (refresh_status(status) && refresh_) {
    VIMO_LOG(1, "asking for a new upload address");
    address_ = refresh_();
  }
  sched::sleep(retry_pause(++failures_));
}

bool ResumableUpload::query() {
  while (true) {
    ++queries_;
    http::Configuration conf = configuration(false);
    conf.header_add(content_range, range_query);
    http::Request request(address_, http::PUT, conf);
    request.finalize();
    const std::int32_t status = request.status();
    VIMO_LOG(2, "status query of %s: %s", file_.filename().string(), status);
    if (status == 200 || status == 201) return true;
    if (status == 308) {
      std::optional<std::string> range = objectstore::response_header(request, range_header);
      take_range(range ? &*range : nullptr);
      return false;
    }
    refused(status, short_body(request));
  }
}

bool ResumableUpload::send_chunk() {
  std::uint64_t end = std::min(offset_ + store_limits::resumable_chunk, size_);
  const bool last = end == size_;
  vimo::Buffer data = vimo::fs::read(file_, offset_, end - offset_);
  if (static_cast<std::uint64_t>(data.size()) != end - offset_)
    throw bfs::filesystem_error(
        "the file changed while it was uploaded", file_,
        boost::system::errc::make_error_code(boost::system::errc::io_error));
  http::Configuration conf = configuration(true);
  // Every byte held but the object not yet whole: an empty request with
  // the total finishes it.
  conf.header_add(content_range,
                  end == offset_
                      ? vimo::format_string(final_format, size_)
                      : vimo::format_string(range_format, offset_, end - 1,
                                            last ? std::to_string(size_) : std::string("*")));
  http::Request request(address_, http::PUT, content_type, conf);
  const std::uint64_t from = offset_;
  boost::signals2::scoped_connection watch =
      request.progress_changed().connect([this, from](const http::Request::Progress& p) {
        if (progress_ && p.upload_current > 0)
          progress_(from + static_cast<std::uint64_t>(p.upload_current), size_);
      });
  request.write(reinterpret_cast<const char*>(data.data()),
                static_cast<std::streamsize>(data.size()));
  request.finalize();
  const std::int32_t status = request.status();
  VIMO_LOG(3, "chunk %s-%s of %s: %s", from, end - 1, size_, status);
  if (status == 200 || status == 201) {
    sent_ += end - from;
    offset_ = size_;
    return true;
  }
  if (status == 308) {
    sent_ += end - from;
    std::optional<std::string> range = objectstore::response_header(request, range_header);
    take_range(range ? &*range : nullptr);
    failures_ = 0;
    return false;
  }
  refused(status, short_body(request));
  // After a refused chunk the storage says again where to go on.
  return query();
}

void ResumableUpload::run() {
  VIMO_LOG_SCOPE(2, "resumable upload of %s", file_.string());
  size_ = bfs::file_size(file_);
  while (true) {
    try {
      bool whole = query();
      if (progress_) progress_(whole ? size_ : offset_, size_);
      while (!whole) {
        whole = send_chunk();
        if (progress_) progress_(whole ? size_ : offset_, size_);
      }
      return;
    } catch (const net::Error& e) {
      VIMO_WARNING("upload of %s: %s", file_.filename().string(), e.what());
    } catch (const http::CurlError& e) {
      VIMO_WARNING("upload of %s: %s", file_.filename().string(), e.what());
    }
    sched::sleep(retry_pause(++failures_));
  }
}

}  // namespace machine
}  // namespace engine
