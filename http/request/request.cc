#include "http/request/request.hh"

#include "http/request/detail/request_impl.hh"
#include "http/request/utility.hh"
#include "sched/core/wait.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("http.Request");

namespace http {

namespace {
constexpr char progress_format[] = "Progress(down %s/%s, up %s/%s)";
constexpr char content_type_header[] = "Content-Type";
constexpr char transfer_encoding_header[] = "Transfer-Encoding";
}  // namespace

/*---------.
| Progress |
`---------*/

Request::Progress::Progress(std::int64_t download_current, std::int64_t download_total,
                            std::int64_t upload_current, std::int64_t upload_total)
    : download_current(download_current),
      download_total(download_total),
      upload_current(upload_current),
      upload_total(upload_total) {}

bool Request::Progress::operator==(const Progress& other) const {
  return download_current == other.download_current && download_total == other.download_total &&
         upload_current == other.upload_current && upload_total == other.upload_total;
}

void Request::Progress::print(std::ostream& out) const {
  vimo::format_to_stream(out, progress_format, download_current, download_total, upload_current,
                         upload_total);
}

/*--------.
| Request |
`--------*/

Request::Request(const std::string& url, Method method, Configuration configuration)
    : Request(url, method, std::string(), std::move(configuration)) {}

Request::Request(const std::string& url, Method method, const std::string& content_type,
                 Configuration configuration)
    : sched::Waitable(),
      vimo::IOStream(new Impl(*this, url, method, std::move(configuration))),
      method_(method),
      url_(url),
      impl_(static_cast<Impl*>(rdbuf())) {
  if (!content_type.empty()) impl_->add_header(content_type_header, content_type);
  if (impl_->streaming()) {
    // A streamed body has no length beforehand: it goes in chunks.
    impl_->add_header(transfer_encoding_header, "chunked");
    impl_->start();
  }
  // A buffered body is announced with its length (see `finalize`), which
  // libcurl never sends in chunks.
}

Request::Request(Request&& source)
    : sched::Waitable(std::move(source)),
      vimo::IOStream(std::move(source)),
      method_(source.method_),
      url_(std::move(source.url_)),
      impl_(source.impl_),
      query_string_(std::move(source.query_string_)) {
  source.impl_ = nullptr;
  impl_->owner(*this);
}

Request::~Request() = default;

Request::Impl& Request::impl() const {
  VIMO_ASSERT_MSG(impl_, "request used after it was moved");
  return *impl_;
}

void Request::borrow_body(const void* data, std::size_t size) {
  impl().borrow_body(static_cast<const vimo::Byte*>(data), size);
}

void Request::finalize() {
  Impl& impl = this->impl();
  if (impl.done()) return;
  // Bytes still in the stream's put area belong to the body; a stream that
  // failed has none to give, and waiting must still report the transfer's
  // own error.
  if (!(rdstate() & std::ios::badbit)) flush();
  impl.finalize();
}

std::int32_t Request::status() {
  VIMO_LOG_SCOPE(2, "%s: status", *this);
  sched::wait_for(*this);
  // An ended transfer has a status or an error; anything else is a fault of
  // this class.
  VIMO_ASSERT_MSG(impl().status() != 0, "%s: ended without status", *this);
  return impl().status();
}

vimo::Buffer Request::response() {
  VIMO_LOG_SCOPE(2, "%s: response", *this);
  sched::wait_for(*this);
  return impl().take_response();
}

const Request::Headers& Request::response_headers() const { return impl().response_headers(); }

void Request::query_string(const std::unordered_map<std::string, std::string>& query) {
  if (query.empty()) return;
  std::string text;
  for (auto const& entry : query) text += escape(entry.first) + "=" + escape(entry.second) + "&";
  text.pop_back();
  query_string_ = text;
  impl().query(text);
}

std::unordered_map<std::string, std::string> Request::cookies() const {
  return http::cookies(impl().handle());
}

Request::Progress Request::progress() const { return impl().progress(); }

Request::ProgressSignal& Request::progress_changed() { return impl().progress_changed(); }

const Request::ProgressSignal& Request::progress_changed() const {
  return impl().progress_changed();
}

std::uint32_t Request::pause_count() const { return impl().pause_count(); }

CURL* Request::handle() const { return impl().lend_handle(); }

void Request::print(std::ostream& out) const {
  if (impl_)
    out << *impl_;
  else
    out << "Request(moved)";
}

bool Request::_wait(sched::Thread& thread) {
  finalize();
  // Whoever waits for the end must not wait for a reader.
  impl().collect_response();
  if (impl().done()) {
    VIMO_ASSERT_MSG(exception() || impl().status() != 0, "%s: ended without status", *this);
    return false;
  }
  return sched::Waitable::_wait(thread);
}

}  // namespace http
