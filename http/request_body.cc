// The request and response bodies of a request, and libcurl's data, header
// and progress callbacks.
#include <algorithm>
#include <cstring>
#include <locale>

#include "http/curl_service.hh"
#include "http/detail/request_impl.hh"
#include "vimo/assert.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("http.Request.Body");

namespace http {

namespace {
constexpr char body_after_end[] = "transfer ended before the whole body was sent";
}  // namespace

// Closes the body for good; a second call returns at once. A streamed body only needs its paused
// upload resumed. A body held in memory has its final size from here on, so the length is
// announced and the transfer starts now.
void Request::Impl::finalize() {
  if (this->_finalized) return;
  VIMO_LOG(2, "%s: finalize", *this);
  // The flush may still hand over bytes through commit, which asserts that _finalized is unset, so
  // the flag follows it.
  this->pubsync();
  this->_finalized = true;
  // A streamed upload may be paused in read_body. Resumed, it asks again and gets the 0 that ends
  // the body; the flag must be set by then or it would pause once more.
  curl_easy_pause(this->_handle, CURLPAUSE_CONT);
  if (this->_config.stream) return;
  auto const size = static_cast<curl_off_t>(this->_body.size());
  if (this->_method == POST) {
    this->setopt(CURLOPT_POSTFIELDSIZE_LARGE, size);
  } else if (this->_method == PUT) {
    this->setopt(CURLOPT_INFILESIZE_LARGE, size);
  } else if (size > 0) {
    // libcurl sends no body with these verbs by itself: announced and never
    // sent, it would leave the server waiting for it.
    this->setopt(CURLOPT_UPLOAD, 1L);
    this->setopt(CURLOPT_INFILESIZE_LARGE, size);
    // CURLOPT_UPLOAD by itself makes the verb PUT, so the real one is put back.
    this->setopt(CURLOPT_CUSTOMREQUEST, this->_method == DELETE ? "DELETE" : "GET");
  }
  this->add_header("Content-Length", std::to_string(this->_body.size()));
  this->start();
}

// Hands the writer room for one piece; commit then tells how much of it was filled. A streamed
// body reuses _body for every piece and so waits until read_body has drained the previous one.
// Otherwise pieces are appended to _body.
vimo::WeakBuffer Request::Impl::output_area() {
  VIMO_ASSERT_MSG(!this->_finalized, "%s: body written after finalize", *this);
  if (this->_config.stream) {
    // A transfer that ended takes no more pieces: the writer must learn it
    // instead of waiting for a libcurl that no longer reads.
    while (this->_piece_pending && !this->_done) this->_piece_taken.wait();
    if (this->_done) {
      // The request's own error says more; the general one covers a transfer that ended without
      // any.
      if (this->_request->exception()) std::rethrow_exception(this->_request->exception());
      throw CurlError(this->_url, body_after_end);
    }
    this->_body.size(limits::upload_piece_size);
    return vimo::WeakBuffer(this->_body);
  }
  auto const size = this->_body.size();
  // Only the capacity grows, so the room counts for nothing until commit adds to the size. With 10
  // bytes held, writing starts at offset 10 and commit(5) makes the size 15.
  this->_body.capacity(size + limits::upload_piece_size);
  return vimo::WeakBuffer(this->_body.data() + size, limits::upload_piece_size);
}

void Request::Impl::commit(Size size) {
  VIMO_ASSERT_MSG(!this->_finalized, "%s: body flushed after finalize", *this);
  if (this->_config.stream) {
    // Cuts the piece from the full room to the bytes really written, since read_body compares
    // _piece_sent with this size.
    this->_body.size(size);
    VIMO_LOG(3, "%s: body piece of %s bytes", *this, size);
    this->_piece_pending = true;
    this->_piece_sent = 0;
    // Comes after the pending flag and the offset: a read that finds nothing pending would pause
    // the upload again.
    curl_easy_pause(this->_handle, CURLPAUSE_CONT);
    return;
  }
  VIMO_LOG(3, "%s: %s body bytes", *this, size);
  this->_body.size(this->_body.size() + size);
}

std::size_t Request::Impl::read_body_unguarded(char* data, std::size_t size, std::size_t count,
                                               void* impl) {
  auto& self = *static_cast<Impl*>(impl);
  std::size_t const room = size * count;
  if (self._config.stream) {
    // Tested before _finalized, so that a last piece still waiting is sent before the end is
    // reported.
    if (self._piece_pending) {
      // libcurl asks for less than a piece when it frames chunks: the piece
      // then goes over in parts.
      std::size_t const n = std::min(room, self._body.size() - self._piece_sent);
      std::memcpy(data, self._body.data() + self._piece_sent, n);
      self._piece_sent += n;
      // With a piece of 100 bytes and room for 60, the first call sends 60 and the second 40. Only
      // then may output_area reuse _body.
      if (self._piece_sent == self._body.size()) {
        self._piece_pending = false;
        self._piece_taken.signal();
      }
      VIMO_LOG(3, "%s: sent %s body bytes", self, n);
      return n;
    }
    if (self._finalized) {
      VIMO_LOG(3, "%s: end of streamed body", self);
      return 0;
    }
    VIMO_LOG_SCOPE(3, "%s: upload paused for the writer", self);
    ++self._pause_count;
    // A 0 here would end the body. The pause lasts until commit or finalize resumes the handle.
    return CURL_READFUNC_PAUSE;
  }
  VIMO_ASSERT_MSG(self._finalized, "%s: body read before finalize", self);
  std::size_t const left = self._body.size() - self._body_sent;
  if (left == 0) {
    VIMO_LOG(3, "%s: end of body", self);
    return 0;
  }
  std::size_t const n = std::min(left, room);
  std::memcpy(data, self._body.data() + self._body_sent, n);
  self._body_sent += n;
  VIMO_LOG(3, "%s: sent %s body bytes", self, n);
  return n;
}

std::size_t Request::Impl::write_body_unguarded(char* data, std::size_t size, std::size_t count,
                                                void* impl) {
  auto& self = *static_cast<Impl*>(impl);
  std::size_t const n = size * count;
  // Capping _queued keeps the unsigned subtraction from wrapping. With a limit of 100 and 90 bytes
  // queued, 10 more pass and 11 are refused. Only unread bytes count, as input_area takes off what
  // it hands out.
  if (n > self._config.response_limit - std::min(self._queued, self._config.response_limit)) {
    // Refusing the bytes makes libcurl fail the transfer; completion turns
    // that into the "too large" error.
    VIMO_WARNING("%s: response past the %s bytes held in memory", self,
                 self._config.response_limit);
    self._too_large = true;
    return 0;
  }
  self._chunks.emplace_back(data, n);
  self._queued += n;
  VIMO_LOG(3, "%s: %s response bytes", self, n);
  // Opened after the chunk is queued, because input_area takes an open gate with an empty queue
  // for the end of the response.
  self._data_available.open();
  return n;
}

// Gives the reader the next chunk in order of arrival and waits while there is none; an empty view
// marks the end.
vimo::WeakBuffer Request::Impl::input_area() {
  // Reading the answer means the body is complete: an unsent request would
  // never answer.
  if (!this->_finalized) this->finalize();
  if (!this->_data_available.opened()) {
    VIMO_LOG_SCOPE(3, "%s: wait for response data", *this);
    this->_data_available.wait();
  }
  if (this->_chunks.empty()) {
    VIMO_LOG(3, "%s: end of response", *this);
    this->_chunk = vimo::Buffer();
    return vimo::WeakBuffer();
  }
  // Kept in a member because the returned view must outlast this call. The next call replaces it,
  // so a view is good only until then.
  this->_chunk = std::move(this->_chunks.front());
  this->_chunks.pop_front();
  this->_queued -= this->_chunk.size();
  VIMO_LOG(3, "%s: read %s response bytes", *this, this->_chunk.size());
  // After the transfer is done the gate stays open, so later calls find the queue empty and report
  // the end instead of waiting forever.
  if (this->_chunks.empty() && !this->_done) this->_data_available.close();
  return vimo::WeakBuffer(this->_chunk);
}

// Splits a header line at its first colon and trims the value: "Content-Type: text/html\r\n" gives
// "Content-Type" and "text/html". Later colons stay in the value.
std::size_t Request::Impl::header_line_unguarded(char* data, std::size_t size, std::size_t count,
                                                 void* impl) {
  auto& self = *static_cast<Impl*>(impl);
  std::size_t const n = size * count;
  char const* const end = data + n;
  char const* const colon = std::find(static_cast<const char*>(data), end, ':');
  // Lines such as the blank one that closes the headers have no colon. They still return n, since
  // any other count makes libcurl fail the transfer.
  if (colon == end) return n;
  // The classic locale keeps the trimming independent of the global locale.
  auto const& ctype = std::use_facet<std::ctype<char>>(std::locale::classic());
  char const* first = colon + 1;
  char const* last = end;
  while (first < last && ctype.is(std::ctype_base::space, *first)) ++first;
  while (last > first && ctype.is(std::ctype_base::space, last[-1])) --last;
  std::string name(static_cast<const char*>(data), colon);
  VIMO_LOG(3, "%s: response header %s", self, name);
  self._request->_response_headers.emplace(std::move(name), std::string(first, last));
  return n;
}

int Request::Impl::report_progress(void* impl, curl_off_t download_total, curl_off_t download_now,
                                   curl_off_t upload_total, curl_off_t upload_now) {
  auto& self = *static_cast<Impl*>(impl);
  return self.guarded(1, [&] {
    // libcurl passes each total before its current count, while Progress takes the current count
    // first.
    Progress const progress(download_now, download_total, upload_now, upload_total);
    self._progress = progress;
    VIMO_LOG(3, "%s: progress %s", self, progress);
    self._progress_changed(progress);
    return 0;
  });
}

// What libcurl calls: the work above, with no exception let through.
std::size_t Request::Impl::read_body(char* data, std::size_t size, std::size_t count, void* impl) {
  // The fallback is the abort code because 0 would pass for a regular end of the body.
  return static_cast<Impl*>(impl)->guarded<std::size_t>(
      CURL_READFUNC_ABORT, [&] { return read_body_unguarded(data, size, count, impl); });
}

std::size_t Request::Impl::write_body(char* data, std::size_t size, std::size_t count, void* impl) {
  // A count of 0 for a non-empty block tells libcurl that the write failed.
  return static_cast<Impl*>(impl)->guarded<std::size_t>(
      0, [&] { return write_body_unguarded(data, size, count, impl); });
}

std::size_t Request::Impl::header_line(char* data, std::size_t size, std::size_t count,
                                       void* impl) {
  return static_cast<Impl*>(impl)->guarded<std::size_t>(
      0, [&] { return header_line_unguarded(data, size, count, impl); });
}

}  // namespace http
