/*
 * Keeps a transfer buffer as plain files, one directory per transaction under a root private to
 * the user. The creating constructor checks its arguments, prepares the root and writes the
 * description files; the opening one reads them back, and put() and get() move single chunks. Disk
 * work runs in background jobs that own their data, since the coroutine waiting for them may be
 * terminated first. Each file is written under a temporary name and renamed, so a reader sees a
 * whole file or none.
 */
#include "engine/transfer/directory_buffer.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <ostream>

#include <boost/filesystem/operations.hpp>

#include "crypto/random.hh"
#include "crypto/raw_form.hh"
#include "engine/transfer/limits.hh"
#include "sched/core/background.hh"
#include "vimo/environment.hh"
#include "vimo/format.hh"
#include "vimo/hex.hh"
#include "vimo/log.hh"
#include "vimo/serialization/binary/standard_forms.hh"

VIMO_LOG_COMPONENT("engine.transfer.DirectoryBuffer");

namespace fs = boost::filesystem;

namespace engine {
namespace transfer {

namespace {
// Count, size, list and one key file describe a buffer. Which of the two key names exists tells an
// opener whether the blocks are sealed.
constexpr const char* count_file = "count";
constexpr const char* size_file = "total_size";
constexpr const char* list_file = "files";
constexpr const char* key_file = "keys";
constexpr const char* statement_file = "key_statement";
constexpr const char* root_prefix = "tolvane-buffers-";
constexpr const char* unsafe_root = "buffer root %s is not a private directory of this user";
constexpr const char* cannot_write = "cannot write %s";
constexpr const char* cannot_rename = "cannot move %s into place: %s";

// Writes `bytes` to `path` through a sibling temporary file renamed into
// place; raises vimo::Error when any step fails (the sibling is removed).
void write_whole(const fs::path& path, vimo::ReadOnlyWeakBuffer bytes) {
  // For "count" this gives ".count.", 16 hex digits and ".part". The random part keeps two writers
  // of one file apart, and the shared directory keeps the rename within one file system.
  const fs::path temporary =
      path.parent_path() / ("." + path.filename().string() + "." +
                            vimo::hex::encode(crypto::random_buffer(8).buffer()) + ".part");
  {
    std::ofstream out(temporary.string(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Pushes the buffered bytes out before the state is tested; a failure first met in the
    // stream's destructor would go unnoticed.
    out.flush();
    if (!out) {
      boost::system::error_code ignored;
      fs::remove(temporary, ignored);
      throw vimo::Error(vimo::format_string(cannot_write, temporary.string()));
    }
  }
  boost::system::error_code error;
  // Runs after the block above has closed the stream. An existing file of that name is replaced in
  // one step.
  fs::rename(temporary, path, error);
  if (error) {
    boost::system::error_code ignored;
    fs::remove(temporary, ignored);
    throw vimo::Error(vimo::format_string(cannot_rename, path.string(), error.message()));
  }
}

// The whole file, or nothing when it cannot be read.
bool read_whole(const fs::path& path, std::string& bytes, std::uint64_t most) {
  std::ifstream in(path.string(), std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  // tellg() gives -1 on failure, which must be caught before the cast makes it a huge number. A
  // file above the limit is refused before memory is taken for it.
  if (size < 0 || static_cast<std::uint64_t>(size) > most) return false;
  in.seekg(0);
  bytes.resize(static_cast<std::size_t>(size));
  in.read(&bytes[0], size);
  // A short read counts as a failure, while an empty file is a success with no bytes.
  return static_cast<std::streamsize>(in.gcount()) == size;
}

}  // namespace

bool directory_buffer_selected() {
  return !vimo::os::getenv(directory_buffer_variable, "").empty();
}

fs::path directory_buffer_root() {
  // Unset and empty are treated alike. For user id 1000 without TMPDIR the root is /tmp, then the
  // prefix followed by 1000.
  std::string base = vimo::os::getenv("TMPDIR", "");
  if (base.empty()) base = "/tmp";
  return fs::path(base) / (root_prefix + std::to_string(::getuid()));
}

// Makes the root or accepts one that exists, then tests it in either case. Both constructors call
// this before touching anything below the root.
void prepare_private_root(const fs::path& root) {
  sched::background([root] {
    // EEXIST says only that something has this name, perhaps a file, a link or another user's
    // directory; the test below decides.
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST)
      throw vimo::Error(vimo::format_string(unsafe_root, root.string()));
    struct stat info;
    // lstat does not follow a symbolic link, so a link in place of the root fails S_ISDIR. The
    // mask covers group and others: 0700 leaves 0 and passes, 0750 leaves 050 and is refused.
    if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
      throw vimo::Error(vimo::format_string(unsafe_root, root.string()));
  });
}

DirectoryBuffer::DirectoryBuffer(const std::string& transaction_id, const fs::path& root,
                                 std::uint64_t count, std::uint64_t full_size,
                                 const FileList& files, const crypto::Bytes& key,
                                 bool sealed_blocks)
    : TransferBuffer(transaction_id),
      count_(count),
      full_size_(full_size),
      files_(files),
      key_(key) {
  // Checked before the id becomes part of a path.
  check_transaction_id(transaction_id);
  check_manifest_files(files, count, full_size);
  sealed_blocks_ = sealed_blocks;
  const char* const key_name = sealed_blocks ? statement_file : key_file;
  prepare_private_root(root);
  directory_ = root / transaction_id;
  VIMO_LOG(2, "%s: creating", *this);
  const std::string counted = crypto::raw_form(count).string(),
                    sized = crypto::raw_form(full_size).string(),
                    listed = crypto::raw_form(files).string(),
                    keyed = crypto::raw_form(key).string();
  // A local copy, so that the [=] capture below takes the path by value. Naming directory_ there
  // would capture this, which may be gone while the job runs.
  const fs::path directory = directory_;
  sched::background([=] {
    fs::create_directories(directory);
    write_whole(directory / count_file, counted);
    write_whole(directory / size_file, sized);
    write_whole(directory / list_file, listed);
    // The key comes last; an opener that arrives earlier finds the description incomplete and gets
    // DataUnavailable.
    write_whole(directory / key_name, keyed);
  });
}

DirectoryBuffer::DirectoryBuffer(const std::string& transaction_id, const fs::path& root)
    : TransferBuffer(transaction_id) {
  check_transaction_id(transaction_id);
  prepare_private_root(root);
  directory_ = root / transaction_id;
  VIMO_LOG(2, "%s: opening", *this);
  // The job owns what it reads into: an opening coroutine terminated
  // meanwhile leaves it nothing of its frame to touch.
  struct Job {
    fs::path directory;
    std::string counted, sized, listed, keyed;
    bool found = false, sealed = false;
  };
  auto job = std::make_shared<Job>();
  job->directory = directory_;
  sched::background([job] {
    const auto most = limits::manifest_bytes;
    // The statement file is tried first, and its presence makes the buffer a sealed one. Its bytes
    // go into keyed, so the plain key file is then not read.
    job->sealed = read_whole(job->directory / statement_file, job->keyed, most);
    job->found = read_whole(job->directory / count_file, job->counted, most) &&
                 read_whole(job->directory / size_file, job->sized, most) &&
                 read_whole(job->directory / list_file, job->listed, most) &&
                 (job->sealed || read_whole(job->directory / key_file, job->keyed, most));
  });
  sealed_blocks_ = job->sealed;
  try {
    // Missing files and undecodable ones look the same to the caller: both end in DataUnavailable.
    if (!job->found) throw DataUnavailable();
    crypto::read_raw(job->counted, count_);
    crypto::read_raw(job->sized, full_size_);
    crypto::read_raw(job->listed, files_);
    crypto::read_raw(job->keyed, key_);
  } catch (const vimo::Exception&) {
    VIMO_LOG(1, "%s: no readable description: %s", *this, vimo::exception_string());
    throw DataUnavailable();
  }
  // Stands outside the try block, so that a bad file list keeps its own error and is not turned
  // into DataUnavailable.
  check_manifest_files(files_, count_, full_size_);
}

DirectoryBuffer::~DirectoryBuffer() = default;

void DirectoryBuffer::put(std::uint32_t file, std::uint64_t offset, std::uint64_t,
                          const vimo::ReadOnlyWeakBuffer& data) {
  VIMO_LOG(3, "%s: put file %s, offset %s, %s bytes", *this, file, offset, data.size());
  check_address(file, offset);
  // The job owns a copy of the chunk and its paths (see the opening
  // constructor).
  struct Job {
    fs::path folder, path;
    std::string data;
  };
  auto job = std::make_shared<Job>();
  job->folder = directory_ / std::to_string(file);
  // With '/' as separator the chunk name becomes a folder for the file index and a file for the
  // offset, which is why the folder is created before the write.
  job->path = directory_ / chunk_name(file, offset, '/');
  // The caller's buffer is only a view, so the bytes are copied before the job starts.
  job->data.assign(reinterpret_cast<const char*>(data.data()), data.size());
  sched::background([job] {
    fs::create_directories(job->folder);
    write_whole(job->path, job->data);
  });
}

vimo::Buffer DirectoryBuffer::get(std::uint32_t file, std::uint64_t offset) {
  VIMO_LOG(3, "%s: get file %s, offset %s", *this, file, offset);
  check_address(file, offset);
  struct Job {
    fs::path path;
    std::string bytes;
    bool found = false;
  };
  auto job = std::make_shared<Job>();
  job->path = directory_ / chunk_name(file, offset, '/');
  // The largest 64-bit value means no limit: the bound on description files does not apply to
  // chunks.
  sched::background([job] { job->found = read_whole(job->path, job->bytes, ~std::uint64_t{0}); });
  if (!job->found) {
    VIMO_LOG(2, "%s: no chunk at file %s, offset %s (%s)", *this, file, offset, job->path.string());
    throw DataUnavailable();
  }
  return vimo::Buffer(job->bytes.data(), job->bytes.size());
}

void DirectoryBuffer::print(std::ostream& out) const {
  out << "directory transfer buffer (" << transaction_id() << ")";
}

}  // namespace transfer
}  // namespace engine
