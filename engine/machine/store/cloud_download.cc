/*
 * Downloads one object from a storage URL into a file and can unpack it as an archive beside that
 * file. prepare() comes first and settles the destination, run() repeats attempt() until the
 * object is whole, and unpack() follows for archives. Two things outlive a restart: the JSON
 * record, which holds the destination and how far unpacking got, and the partial file, whose size
 * says where to resume. Network and curl errors are retried; a refusal by the storage or a local
 * failure ends the run.
 */
#include "engine/machine/store/cloud_download.hh"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <vector>

#include <boost/any.hpp>
#include <boost/filesystem/operations.hpp>

#include "engine/machine/reception/received_names.hh"
#include "engine/machine/store/store_access.hh"
#include "engine/machine/store/store_limits.hh"
#include "engine/person_reasons.hh"
#include "engine/transfer/transfer_buffer.hh"
#include "http/objectstore/client.hh"
#include "http/request/utility.hh"
#include "sched/core/background.hh"
#include "sched/core/wait.hh"
#include "sched/net/errors.hh"
#include "vimo/archive/archive.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/atomic_file.hh"
#include "vimo/json/json.hh"

VIMO_LOG_COMPONENT("engine.transfer.CloudDownload");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;

namespace {
// The record names the target in one of two ways: `destination` is the path as it stands,
// `placement` is `subfolder/name` relative to the download directory and is used when there is a
// subfolder.
constexpr const char* destination_member = "destination";
constexpr const char* placement_member = "placement";
constexpr const char* unpacked_member = "unpacked";
/// The folder an archive is unpacked into before its entries move beside
/// it: named when made, and again once the archive is out in it.
constexpr const char* staging_member = "staging";
constexpr const char* staged_member = "staged";
constexpr const char* staging_format = ".%s.unpacking";
constexpr const char* range_header = "Range";
constexpr const char* range_format = "bytes=%s-";
constexpr const char* content_range = "Content-Range";
// Stem, number, extension: a second `a.txt` becomes `a (1).txt`.
constexpr const char* collision_format = "%s (%s)%s";
constexpr const char* bad_name = "the name %s cannot be a file of the download directory";
constexpr const char* no_free_name = "no free name for %s in %s";
constexpr const char* bad_status = "the storage answered %s: %s";
constexpr const char* bad_start = "the storage answered the range %s for bytes from %s";
constexpr const char* short_body = "the storage sent %s of %s bytes";
constexpr std::size_t name_bytes_max = 255;
constexpr int collision_tries_max = 10000;

// A file descriptor opened without following a link at its last component.
class Output {
 public:
  explicit Output(const bfs::path& path) : path_(path) {
    // No O_TRUNC, because the bytes already there are what a resumed download builds on. With
    // O_NOFOLLOW a symbolic link in the file's place makes the open fail instead of sending the
    // bytes elsewhere.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) fail("open");
  }
  ~Output() {
    if (fd_ >= 0) ::close(fd_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  // pwrite may take only part of the data or be interrupted by a signal, so the loop goes on from
  // what was written. Each write names its offset and does not depend on a file position.
  void write(std::uint64_t offset, const vimo::Buffer& data) {
    std::uint64_t done = 0;
    while (done < data.size()) {
      const ssize_t n =
          ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("write");
      done += static_cast<std::uint64_t>(n);
    }
  }
  void truncate(std::uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail("truncate");
  }
  void sync() {
    if (::fdatasync(fd_) != 0) fail("sync");
  }

 private:
  [[noreturn]] void fail(const char* what) {
    // Reads errno, so fail() must directly follow the system call that failed.
    throw bfs::filesystem_error(what, path_,
                                boost::system::error_code(errno, boost::system::system_category()));
  }
  bfs::path path_;
  int fd_ = -1;
};

// "bytes a-b/t" or "bytes */t": (start, total); total 0 when unknown.
std::pair<std::uint64_t, std::uint64_t> parse_content_range(const std::string& value) {
  std::uint64_t start = 0, total = 0;
  const auto space = value.find(' ');
  const auto slash = value.find('/');
  if (space == std::string::npos || slash == std::string::npos) return {0, 0};
  const std::string first = value.substr(space + 1, slash - space - 1);
  try {
    if (first != "*") start = std::stoull(first.substr(0, first.find('-')));
    const std::string last = value.substr(slash + 1);
    if (last != "*") total = std::stoull(last);
  } catch (const std::exception&) {
    return {0, 0};
  }
  return {start, total};
}

// Takes the code from the curl handle while the body is still arriving; attempt() turns to
// request.status() once the body has ended.
std::int32_t live_status(http::Request& request) {
  long status = 0;
  curl_easy_getinfo(request.handle(), CURLINFO_RESPONSE_CODE, &status);
  return static_cast<std::int32_t>(status);
}
}  // namespace

// Accepts a single path component of 1 to 255 bytes (bytes, not characters), with neither kind of
// slash and no control characters. The loop variable is unsigned so that UTF-8 bytes from 0x80 up
// do not compare as negative.
void check_plain_name(const std::string& name) {
  bool good = !name.empty() && name.size() <= name_bytes_max && name != "." && name != ".." &&
              name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
  for (unsigned char c : name) good = good && c >= 0x20 && c != 0x7f;
  if (!good) throw NameRefused(vimo::format_string(bad_name, name));
  transfer::check_file_name(name);
}

// `/a/b%20c.zip?x=1` gives `b c.zip`. The query goes first, since it may contain slashes of its
// own. A URL with nothing after the host leaves an empty name, which check_plain_name refuses.
std::string name_from_url(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const auto scheme = path.find("://");
  if (scheme != std::string::npos) {
    const auto slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? std::string() : path.substr(slash);
  }
  std::string name = http::unescape(path.substr(path.rfind('/') + 1));
  // Unescaping can bring in new slashes: `x%2Fy.zip` has become `x/y.zip` by now, and only `y.zip`
  // is kept.
  const auto slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  check_plain_name(name);
  return name;
}

// Only picks a name and creates nothing, so a second call before the first name is used can return
// the same path.
bfs::path unique_destination(const bfs::path& directory, const std::string& name) {
  check_plain_name(name);
  const auto free = [](const bfs::path& p) {
    boost::system::error_code ec;
    // symlink_status looks at the link itself, so a dangling link counts as taken. So does a path
    // that cannot be examined, as only file_not_found means free.
    return bfs::symlink_status(p, ec).type() == bfs::file_not_found;
  };
  bfs::path candidate = directory / name;
  if (free(candidate)) return candidate;
  const bfs::path plain(name);
  // Only the last extension is split off: `a.tar.gz` becomes `a.tar (1).gz`.
  const std::string stem = plain.stem().string(), extension = plain.extension().string();
  for (int n = 1; n <= collision_tries_max; ++n) {
    candidate = directory / vimo::format_string(collision_format, stem, n, extension);
    if (free(candidate)) return candidate;
  }
  throw NameRefused(vimo::format_string(no_free_name, name, directory.string()));
}

CloudDownload::CloudDownload(std::string url, bfs::path download_directory,
                             boost::optional<std::string> subfolder, bfs::path record_path)
    : url_(std::move(url)),
      directory_(std::move(download_directory)),
      subfolder_(std::move(subfolder)),
      record_path_(std::move(record_path)) {
  // An empty subfolder means none; otherwise write_record() would store a placement that begins
  // with a slash.
  if (subfolder_ && subfolder_->empty()) subfolder_ = boost::none;
}

void CloudDownload::write_record() {
  vimo::json::Object root;
  if (subfolder_)
    root[placement_member] = *subfolder_ + "/" + destination_.filename().string();
  else
    root[destination_member] = destination_.string();
  if (unpacked_) root[unpacked_member] = unpacked_->string();
  // The key carries the phase: the same folder name is stored under `staging` while the archive is
  // being extracted and under `staged` once it is all out.
  if (!staging_.empty()) root[staged_ ? staged_member : staging_member] = staging_;
  bfs::create_directories(record_path_.parent_path());
  vimo::fs::AtomicFile file(record_path_);
  file.write().run([&](auto& handle) { handle.stream() << vimo::json::write_string(root); });
}

void CloudDownload::prepare() {
  VIMO_LOG_SCOPE(2, "download of %s", name_from_url(url_));
  vimo::fs::AtomicFile file(record_path_);
  if (file.exists()) {
    std::string text;
    file.read().run([&](auto& handle) {
      std::ostringstream all;
      all << handle.stream().rdbuf();
      text = all.str();
    });
    std::istringstream in(text);
    const boost::any tree = vimo::json::read(in);
    const auto& root = boost::any_cast<const vimo::json::Object&>(tree);
    // Null for a member that is absent and also for one that is not a string, since the pointer
    // form of any_cast does not throw.
    auto member = [&](const char* name) -> const std::string* {
      auto found = root.find(name);
      return found == root.end() ? nullptr : boost::any_cast<std::string>(&found->second);
    };
    if (const std::string* text = member(destination_member)) {
      destination_ = *text;
    } else if (const std::string* placement = member(placement_member)) {
      // Kept below the download directory: each component a plain name.
      transfer::check_file_name(*placement);
      destination_ = directory_ / *placement;
    } else {
      throw vimo::Error(vimo::format_string("the download record %s names no destination",
                                            record_path_.string()));
    }
    if (const std::string* unpacked = member(unpacked_member)) unpacked_ = bfs::path(*unpacked);
    for (const char* name : {staging_member, staged_member})
      if (const std::string* staging = member(name)) {
        // unpack() joins this name to a folder and may delete the result with all its contents, so
        // it has to be a single plain component.
        check_plain_name(*staging);
        staging_ = *staging;
        // Comparing pointers is enough here, as `name` is one of the two constants in the loop.
        staged_ = name == staged_member;
      }
    if (!destination_.empty()) {
      VIMO_LOG(2, "continuing into %s", destination_.string());
      return;
    }
  }
  const std::string name = name_from_url(url_);
  bfs::path folder = directory_;
  if (subfolder_) folder = transfer::contained_path(directory_, *subfolder_);
  bfs::create_directories(folder);
  destination_ = unique_destination(folder, name);
  VIMO_LOG(2, "downloading into %s", destination_.string());
  // Recorded before the first byte arrives. Without it, a restart would take the partial file for
  // a clash, choose `name (1)` and begin again from nothing.
  write_record();
}

float CloudDownload::progress() const {
  if (total_ == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(held_) / static_cast<double>(total_));
}

// Makes one request and returns true when the file is whole; every other outcome is an exception,
// whose type tells run() whether to try again.
bool CloudDownload::attempt(Attempt& report) {
  boost::system::error_code ec;
  // The file's size is the resume point. A file that does not exist yet sets `ec` and counts as
  // zero bytes.
  std::uint64_t resume = bfs::file_size(destination_, ec);
  if (ec) resume = 0;
  held_ = resume;
  bfs::create_directories(destination_.parent_path());
  // Writes and the sync run on the pool, which owns what they touch while
  // they run: the connection keeps receiving meanwhile (up to the request's
  // window) and the engine thread never waits on the disk.
  auto out = std::make_shared<Output>(destination_);
  http::Configuration conf(sched::OptionalDuration(),
                           sched::duration_seconds(store_limits::download_stall_seconds), 1);
  // Sent for a fresh download too, as `bytes=0-`, so a storage that supports ranges answers 206 in
  // both cases.
  conf.header_add(range_header, vimo::format_string(range_format, resume));
  conf.receive_buffer = store_limits::download_receive_bytes;
  http::Request request(url_, http::GET, conf);
  request.finalize();
  auto held_block = std::make_shared<vimo::Buffer>();
  vimo::Buffer& block = *held_block;
  block.capacity(store_limits::download_write_bytes);
  std::uint64_t offset = resume;
  bool first = true;
  std::uint64_t expected_end = 0;
  while (true) {
    // Back to full size each round, because the block is cut to `filled` before it is written.
    block.size(store_limits::download_write_bytes);
    std::size_t filled = 0;
    while (filled < block.size()) {
      request.read(reinterpret_cast<char*>(block.data() + filled),
                   static_cast<std::streamsize>(block.size() - filled));
      const auto n = static_cast<std::size_t>(request.gcount());
      if (n == 0) break;
      filled += n;
      if (!first) break;  // the first read only waits for the answer's head
    }
    block.size(filled);
    // The head is judged once, before any of the body is written, so an error page never ends up
    // in the file.
    if (first) {
      first = false;
      const std::int32_t status = filled == 0 ? request.status() : live_status(request);
      const auto range = objectstore::response_header(request, content_range);
      if (status == 416) {
        const auto total = range ? parse_content_range(*range).second : 0;
        if (total != 0 && total == resume) {
          VIMO_LOG(2, "%s already holds all %s bytes", destination_.string(), total);
          total_ = held_ = total;
          return true;
        }
        VIMO_WARNING("%s holds %s bytes the object does not: starting again", destination_.string(),
                     resume);
        // Emptied so that the next attempt starts from zero; the net::Error below makes run() try
        // again.
        out->truncate(0);
        throw net::Error(vimo::format_string(bad_status, status, "range not satisfiable"));
      }
      if (status == 206) {
        const auto parsed =
            range ? parse_content_range(*range) : std::pair<std::uint64_t, std::uint64_t>{0, 0};
        // Bytes from any other start would be written at the wrong offset. DownloadRefused ends
        // the run, where a net::Error would repeat the request.
        if (!range || parsed.first != resume)
          throw DownloadRefused(vimo::format_string(bad_start, range ? *range : "(none)", resume));
        total_ = parsed.second;
      } else if (status == 200) {
        // A 200 means the range was ignored and the body starts at byte 0. Old contents are cut
        // off first, or a longer old file would keep its tail.
        if (resume > 0) {
          VIMO_LOG(1, "the storage sent the whole object: rewriting %s", destination_.string());
          out->truncate(0);
        }
        offset = 0;
        held_ = 0;
        const auto length = objectstore::response_header(request, "Content-Length");
        try {
          total_ = length ? std::stoull(*length) : 0;
        } catch (const std::exception&) {
          total_ = 0;
        }
      } else {
        // Any other status ends the download without a retry; the start of the body goes into the
        // message.
        std::string body = block.string();
        if (body.size() > store_limits::error_body_bytes)
          body.resize(store_limits::error_body_bytes);
        throw DownloadRefused(vimo::format_string(bad_status, status, body));
      }
      // The range is open-ended, so a 206 must also end at the total: resuming at 300 of 500,
      // another 200 bytes bring `offset` to 500. Zero means unknown and turns the length check
      // off.
      expected_end = total_;
    }
    if (filled == 0) break;
    // The next round fills the same buffer again, so the write has to be over when this call
    // returns. `offset` and `held_` move only afterwards and so count written bytes.
    sched::background([out, held_block, offset] { out->write(offset, *held_block); });
    offset += filled;
    held_ = offset;
    report.bytes += filled;
    sched::yield();
  }
  // A body cut short ends the transfer with an error, which libcurl
  // reports; this checks what it cannot know.
  request.status();
  // Synced before the length check, so what a short body did bring is on disk for the next attempt
  // to resume from.
  sched::background([out] { out->sync(); });
  if (expected_end != 0 && offset != expected_end)
    throw net::Error(vimo::format_string(short_body, offset, expected_end));
  // With no total announced, the size reached becomes the total and progress() can come to 1.
  if (total_ == 0) total_ = offset;
  return true;
}

// Loops until an attempt succeeds or fails for good; there is no limit on retries. The hooks get a
// fresh report for each attempt, whose `bytes` leaves out what was resumed.
void CloudDownload::run() {
  VIMO_LOG_SCOPE(2, "download into %s", destination_.string());
  while (true) {
    Attempt report;
    if (on_attempt_start) on_attempt_start(report);
    try {
      attempt(report);
      report.success = true;
      if (on_attempt_end) on_attempt_end(report);
      return;
    } catch (const net::Error&) {
      report.error = reason_for_person();
    } catch (const http::CurlError&) {
      report.error = reason_for_person();
    } catch (const DownloadRefused&) {
      report.error = reason_for_person();
      if (on_attempt_end) on_attempt_end(report);
      throw;
    } catch (const std::exception&) {
      report.error = reason_for_person();
      if (on_attempt_end) on_attempt_end(report);
      throw;
    } catch (...) {
      // The coroutine's termination: reported, then passed on.
      if (on_attempt_end) on_attempt_end(report);
      throw;
    }
    VIMO_WARNING("download of %s: %s", destination_.filename().string(), report.error);
    if (on_attempt_end) on_attempt_end(report);
    // Outside the catch blocks, so the coroutine does not switch away while an exception is still
    // being handled. `attempts_` is not set back when an attempt made some progress, so the count
    // passed to retry_pause() keeps growing.
    sched::sleep(retry_pause(++attempts_));
  }
}

// Goes through recorded phases (staging named, archive out, entries moved) so that a restart picks
// up at the last one reached. With `unpacked_` set, only removing the archive is left.
void CloudDownload::unpack() {
  if (unpacked_) {
    VIMO_LOG(2, "%s was unpacked into %s already", destination_.string(), unpacked_->string());
  } else {
    // Out into a folder of its own first, then each entry of the archive's
    // top level beside the archive, as if it had come on its own: named as
    // a received file is, a clash with what is there numbered, and nothing
    // of the user's touched.
    const bfs::path folder = destination_.parent_path();
    boost::system::error_code ec;
    if (!staged_) {
      if (!staging_.empty()) {
        VIMO_LOG(2, "an unpacking of %s was cut short: again", destination_.string());
        // How much of a cut-short extraction is good cannot be told, so it is thrown away and done
        // anew from the archive.
        bfs::remove_all(folder / staging_, ec);
      }
      staging_ = unique_destination(
                     folder, vimo::format_string(staging_format, destination_.filename().string()))
                     .filename()
                     .string();
      // The name is on record before extraction starts; that is how a later run finds the
      // half-filled folder to remove.
      write_record();
      VIMO_LOG_SCOPE(2, "unpacking %s into %s", destination_.string(), staging_);
      try {
        vimo::archive::extract(destination_, folder / staging_);
      } catch (...) {
        bfs::remove_all(folder / staging_, ec);
        throw;
      }
      // Set only after extract() has returned. From here a restart skips extraction and moves just
      // the entries still in the staging folder.
      staged_ = true;
      write_record();
    }
    // Listed in full before the first move, since renaming entries out of a directory while
    // iterating over it can upset the iteration. Sorting makes the numbering of clashes
    // predictable.
    std::vector<bfs::path> entries;
    for (bfs::directory_iterator it(folder / staging_), end; it != end; ++it)
      entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
      // Chosen after the previous entry has moved, so two entries that come out of sanitized()
      // alike get different names. The target is beside the staging folder, which keeps the rename
      // within one directory tree.
      const bfs::path target = unique_destination(folder, sanitized(entry.filename().string()));
      VIMO_LOG(2, "unpacked %s", target.string());
      bfs::rename(entry, target);
    }
    bfs::remove(folder / staging_);
    unpacked_ = folder;
    // Written before the archive is removed: if the run stops in between, the next one deletes the
    // archive and does not unpack it a second time.
    write_record();
  }
  boost::system::error_code ec;
  // The error code is ignored, so an archive that is already gone or cannot be removed does not
  // fail a finished unpacking.
  bfs::remove(destination_, ec);
}

}  // namespace machine
}  // namespace engine
