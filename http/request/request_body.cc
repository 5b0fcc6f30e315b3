// The request and response bodies of a request, its answer's fields, and
// libcurl's data and progress callbacks.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "http/request/detail/request_impl.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("http.Request.Body");

namespace http {

namespace {
constexpr char body_after_end[] = "transfer ended before the whole body was sent";
constexpr char content_length_header[] = "Content-Length";

// The classic locale's white space, which a header value is trimmed of
// (its line end included).
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

template <class R, class F>
R Request::Impl::guarded(R fallback, F work) noexcept {
  try {
    return work();
  } catch (...) {
    if (!callback_error_) callback_error_ = std::current_exception();
    return fallback;
  }
}

/*-------------.
| Request body |
`-------------*/

void Request::Impl::borrow_body(const vimo::Byte* data, std::size_t size) {
  VIMO_ASSERT_MSG(!finalized_ && !config_.stream, "%s: body lent to a streamed or sent request",
                  *this);
  VIMO_ASSERT_MSG(body_.size() == 0, "%s: body lent after bytes were written", *this);
  borrowed_ = data;
  borrowed_size_ = size;
}

std::size_t Request::Impl::body_size() const { return borrowed_ ? borrowed_size_ : body_.size(); }

void Request::Impl::finalize() {
  if (finalized_) return;
  VIMO_LOG(2, "%s: finalize", *this);
  pubsync();
  VIMO_ASSERT_MSG(!borrowed_ || body_.size() == 0, "%s: body written after it was lent", *this);
  finalized_ = true;
  if (config_.stream) {
    // libcurl takes the last piece, then reads the end of the body.
    resume();
    return;
  }
  auto const size = static_cast<curl_off_t>(body_size());
  if (method_ == POST) {
    setopt(CURLOPT_POSTFIELDSIZE_LARGE, size);
  } else if (method_ == PUT) {
    setopt(CURLOPT_INFILESIZE_LARGE, size);
  } else if (size > 0) {
    // libcurl sends no body with these verbs by itself: announced and never
    // sent, it would leave the server waiting for it.
    reshaped_ = true;
    setopt(CURLOPT_UPLOAD, 1L);
    setopt(CURLOPT_INFILESIZE_LARGE, size);
    setopt(CURLOPT_CUSTOMREQUEST, method_ == DELETE ? "DELETE" : "GET");
  }
  add_header(content_length_header, std::to_string(body_size()));
  start();
}

vimo::WeakBuffer Request::Impl::output_area() {
  VIMO_ASSERT_MSG(!finalized_, "%s: body written after finalize", *this);
  if (config_.stream) {
    // A transfer that ended takes no more pieces: the writer must learn it
    // instead of waiting for a libcurl that no longer reads.
    while (piece_pending_ && !done_) piece_taken_.wait();
    if (done_) {
      if (owner_->exception()) std::rethrow_exception(owner_->exception());
      throw CurlError(url_, body_after_end);
    }
    body_.size(limits::upload_piece_size);
    return vimo::WeakBuffer(body_);
  }
  auto const size = body_.size();
  body_.capacity(size + limits::upload_piece_size);
  return vimo::WeakBuffer(body_.data() + size, limits::upload_piece_size);
}

void Request::Impl::commit(Size size) {
  VIMO_ASSERT_MSG(!finalized_, "%s: body flushed after finalize", *this);
  if (config_.stream) {
    body_.size(size);
    VIMO_LOG(3, "%s: body piece of %s bytes", *this, size);
    piece_pending_ = true;
    piece_sent_ = 0;
    resume();
    return;
  }
  VIMO_LOG(3, "%s: %s body bytes", *this, size);
  body_.size(body_.size() + size);
}

std::size_t Request::Impl::send_body(char* data, std::size_t room) {
  if (config_.stream) {
    if (piece_pending_) {
      // libcurl asks for less than a piece when it frames chunks: the piece
      // then goes over in parts.
      std::size_t const n = std::min(room, body_.size() - piece_sent_);
      std::memcpy(data, body_.data() + piece_sent_, n);
      piece_sent_ += n;
      streamed_ += n;
      if (piece_sent_ == body_.size()) {
        piece_pending_ = false;
        piece_taken_.signal();
      }
      VIMO_LOG(3, "%s: sent %s body bytes", *this, n);
      return n;
    }
    if (finalized_) {
      VIMO_LOG(3, "%s: end of streamed body", *this);
      return 0;
    }
    VIMO_LOG(3, "%s: upload paused for the writer", *this);
    ++pause_count_;
    return CURL_READFUNC_PAUSE;
  }
  VIMO_ASSERT_MSG(finalized_, "%s: body read before finalize", *this);
  std::size_t const left = body_size() - body_sent_;
  std::size_t const n = std::min(left, room);
  std::memcpy(data, (borrowed_ ? borrowed_ : body_.data()) + body_sent_, n);
  body_sent_ += n;
  VIMO_LOG(3, "%s: sent %s body bytes", *this, n);
  return n;
}

int Request::Impl::seek_body(curl_off_t offset) {
  if (offset < 0) return CURL_SEEKFUNC_FAIL;
  auto const target = static_cast<std::uint64_t>(offset);
  if (!config_.stream) {
    if (target > body_size()) return CURL_SEEKFUNC_FAIL;
    VIMO_LOG(2, "%s: body sent again from byte %s", *this, target);
    body_sent_ = static_cast<std::size_t>(target);
    return CURL_SEEKFUNC_OK;
  }
  // Only the pending piece is still here: what went before it is the
  // writer's no more.
  std::uint64_t const piece_start = streamed_ - piece_sent_;
  if (target == streamed_ || (piece_pending_ && target >= piece_start && target <= streamed_)) {
    VIMO_LOG(2, "%s: streamed body sent again from byte %s", *this, target);
    piece_sent_ = static_cast<std::size_t>(target - piece_start);
    streamed_ = target;
    return CURL_SEEKFUNC_OK;
  }
  VIMO_WARNING("%s: streamed body asked for again from byte %s, %s bytes already gone", *this,
               target, piece_start);
  return CURL_SEEKFUNC_CANTSEEK;
}

/*--------------.
| Response body |
`--------------*/

std::size_t Request::Impl::receive_body(const char* data, std::size_t size) {
  std::size_t const taken = size;
  if (direct_.data) {
    // A reader waits with room of its own: no copy of ours in between.
    std::size_t const n = std::min(size, direct_.size - direct_.filled);
    std::memcpy(direct_.data + direct_.filled, data, n);
    direct_.filled += n;
    data += n;
    size -= n;
    if (direct_.filled == direct_.size) data_available_.open();
    if (size == 0) return taken;
  }
  // The bytes the reader was last handed count until it reads on, so a
  // piece may not fit while less than the window waits: it waits too
  // (unless some of it went to the reader's own memory above, which
  // libcurl would hand over again).
  bool const behind = received_.incoming_size() >= limits::receive_window ||
                      (size == taken && size <= received_.limit() && !received_.fits(size));
  if (stream_reader_ && behind) {
    // The reader is behind: libcurl keeps these bytes until it catches up,
    // so memory stays bounded by the window.
    VIMO_LOG(3, "%s: receiving paused for the reader", *this);
    receive_paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (!received_.append(data, size)) {
    // Refusing the bytes makes libcurl fail the transfer; completion turns
    // that into the "too large" error.
    VIMO_WARNING("%s: response past the %s bytes held in memory", *this, received_.limit());
    too_large_ = true;
    return 0;
  }
  VIMO_LOG(3, "%s: %s response bytes", *this, size);
  if (!data_available_.opened()) data_available_.open();
  return taken;
}

std::streamsize Request::Impl::xsgetn(char* data, std::streamsize size) {
  auto const wanted = static_cast<std::size_t>(size);
  std::size_t done = 0;
  while (done < wanted) {
    auto const ready = static_cast<std::size_t>(egptr() - gptr());
    if (ready) {
      std::size_t const n = std::min(ready, wanted - done);
      std::memcpy(data + done, gptr(), n);
      gbump(static_cast<int>(n));
      done += n;
      continue;
    }
    // Starting the transfer may already deliver bytes.
    if (!finalized_ && !done_) finalize();
    if (wanted - done >= limits::direct_read_minimum && !received_.pending() && !done_) {
      // Nothing is kept that must come first: libcurl writes into the
      // reader's memory until it is full or the transfer ends.
      stream_reader_ = true;
      direct_ = DirectRead{data + done, wanted - done, 0};
      struct Withdraw {
        DirectRead& direct;
        ~Withdraw() { direct = DirectRead(); }
      } const withdraw{direct_};
      if (receive_paused_) {
        receive_paused_ = false;
        resume();
      }
      while (direct_.filled < direct_.size && !done_ && !received_.pending()) {
        data_available_.close();
        VIMO_LOG_SCOPE(3, "%s: wait for response data", *this);
        data_available_.wait();
      }
      if (direct_.filled != 0) response_handed_ = true;
      done += direct_.filled;
      continue;
    }
    if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
  }
  return static_cast<std::streamsize>(done);
}

vimo::WeakBuffer Request::Impl::input_area() {
  // Reading the answer means the body is complete: an unsent request would
  // never answer.
  if (!finalized_ && !done_) finalize();
  stream_reader_ = true;
  vimo::WeakBuffer area;
  for (;;) {
    if (!data_available_.opened()) {
      VIMO_LOG_SCOPE(3, "%s: wait for response data", *this);
      data_available_.wait();
    }
    area = received_.next();
    if (!done_) data_available_.close();
    // Open with nothing to hand out while the transfer runs (a direct read
    // took the bytes, or the answer they were of is asked for again): an
    // empty area would read as the end of the answer.
    if (area.size() != 0 || done_) break;
  }
  response_handed_ = true;
  if (receive_paused_) {
    // Handing out the bytes may deliver the ones libcurl kept, at once.
    receive_paused_ = false;
    resume();
  }
  VIMO_LOG(3, "%s: read %s response bytes", *this, area.size());
  return area;
}

void Request::Impl::collect_response() {
  stream_reader_ = false;
  if (receive_paused_ && !done_) {
    receive_paused_ = false;
    resume();
  }
}

const Request::Headers& Request::Impl::response_headers() const {
  if (headers_read_) return response_headers_;
  // libcurl keeps every answer's fields itself: they are asked for here, not
  // handed over line by line, as most requests never read them.
  response_headers_.clear();
  for (curl_header* field = nullptr;
       (field = curl_easy_nextheader(handle_, CURLH_HEADER, -1, field)) != nullptr;) {
    // Only the final answer's fields (the last request's, not an interim
    // answer's, a proxy's or the trailers); names as received, the first of
    // a name kept.
    char const* first = field->value;
    char const* last = first + std::strlen(first);
    while (first < last && is_space(*first)) ++first;
    while (last > first && is_space(last[-1])) --last;
    response_headers_.emplace(field->name, std::string(first, last));
  }
  // Complete once the transfer has ended; until then each call reads anew.
  headers_read_ = done_;
  return response_headers_;
}

bool Request::Impl::header_ended(const char* data, std::size_t size) {
  if (size >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
    // A new answer begins: an interim one (1xx) announces nothing.
    char const* const space = static_cast<const char*>(std::memchr(data, ' ', size));
    interim_block_ = space && space + 1 < data + size && space[1] == '1';
    return true;
  }
  if (interim_block_ || size > 2 || (size != 0 && data[0] != '\r' && data[0] != '\n')) return true;
  return announced_length_fits();
}

bool Request::Impl::announced_length_fits() {
  if (!config_.whole_response) return true;
  curl_off_t announced = -1;
  if (curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK ||
      announced < 0 || static_cast<std::uint64_t>(announced) <= received_.limit())
    return true;
  // Refused before its body: reading it would only fill memory to the limit.
  VIMO_WARNING("%s: the answer announces %s bytes, more than the %s taken whole", *this, announced,
               received_.limit());
  too_large_ = true;
  return false;
}

/*------------------.
| libcurl callbacks |
`------------------*/

// What libcurl calls: the work above, with no exception let through.
std::size_t Request::Impl::read_body(char* data, std::size_t size, std::size_t count, void* impl) {
  auto& self = *static_cast<Impl*>(impl);
  return self.guarded<std::size_t>(CURL_READFUNC_ABORT,
                                   [&] { return self.send_body(data, size * count); });
}

std::size_t Request::Impl::write_body(char* data, std::size_t size, std::size_t count, void* impl) {
  auto& self = *static_cast<Impl*>(impl);
  return self.guarded<std::size_t>(0, [&] { return self.receive_body(data, size * count); });
}

std::size_t Request::Impl::header_line(char* data, std::size_t size, std::size_t count,
                                       void* impl) {
  auto& self = *static_cast<Impl*>(impl);
  return self.guarded<std::size_t>(0, [&]() -> std::size_t {
    if (!self.header_ended(data, size * count)) return 0;
    return size * count;
  });
}

int Request::Impl::rewind_body(void* impl, curl_off_t offset, int origin) {
  auto& self = *static_cast<Impl*>(impl);
  // libcurl only ever seeks from the start.
  if (origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  return self.guarded(CURL_SEEKFUNC_FAIL, [&] { return self.seek_body(offset); });
}

Request::Progress Request::Impl::progress() const {
  if (progress_changed_) return progress_;
  // libcurl's own counters, the ones it reports: -1 for a size not known
  // is reported as 0.
  curl_off_t download_now = 0, download_total = 0, upload_now = 0, upload_total = 0;
  curl_easy_getinfo(handle_, CURLINFO_SIZE_DOWNLOAD_T, &download_now);
  curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &download_total);
  curl_easy_getinfo(handle_, CURLINFO_SIZE_UPLOAD_T, &upload_now);
  curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &upload_total);
  return Progress(download_now, std::max<curl_off_t>(download_total, 0), upload_now,
                  std::max<curl_off_t>(upload_total, 0));
}

Request::ProgressSignal& Request::Impl::progress_changed() {
  if (!progress_changed_) {
    // libcurl reads the setting at each report, so reports begin at once
    // for a transfer that runs already.
    progress_ = progress();
    progress_changed_ = std::make_unique<ProgressSignal>();
    reshaped_ = true;
    setopt(CURLOPT_XFERINFOFUNCTION, &Impl::report_progress);
    setopt(CURLOPT_XFERINFODATA, this);
    setopt(CURLOPT_NOPROGRESS, 0L);
  }
  return *progress_changed_;
}

int Request::Impl::report_progress(void* impl, curl_off_t download_total, curl_off_t download_now,
                                   curl_off_t upload_total, curl_off_t upload_now) {
  auto& self = *static_cast<Impl*>(impl);
  return self.guarded(1, [&] {
    Progress const progress(download_now, download_total, upload_now, upload_total);
    if (progress == self.progress_) return 0;
    self.progress_ = progress;
    VIMO_LOG(3, "%s: progress %s", self, progress);
    if (self.progress_changed_) (*self.progress_changed_)(progress);
    return 0;
  });
}

}  // namespace http
