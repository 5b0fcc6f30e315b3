// The sending file source's listing: the chosen files and folders, walked or
// archived, and their sizes.
#include "engine/machine/blocks/peer_file_source.hh"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "crypto/digest_writer.hh"
#include "engine/config/private_files.hh"
#include "engine/machine/blocks/package_writer.hh"
#include "engine/machine/blocks/sealed_blocks.hh"
#include "engine/machine/file_names.hh"
#include "net/procedures/peer_procedures.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/serialization/binary/file_set_form.hh"
#include "vimo/serialization/binary/streams/binary_writer.hh"
#include "vimo/serialization/binary/streams/counting_writer.hh"

VIMO_LOG_COMPONENT("engine.transfer.FileSource");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;

namespace {
/// Where a folder that holds links is archived, beside the snapshot.
constexpr const char* archive_folder = "archive";
constexpr const char* archive_extension = ".tar";
std::string generic(const bfs::path& path) { return path.generic_string(); }

/// A walked folder's regular files (and whatever else is not a folder),
/// each as its path relative to the walk's root.
using Found = std::vector<std::string>;

[[noreturn]] void cannot_list(const std::string& folder) {
  throw bfs::filesystem_error("cannot list", folder,
                              boost::system::error_code(errno, boost::system::system_category()));
}

/// The answer of a call whose result `write` writes: the success marker
/// and the result's form, in a packet made once at its exact size.
template <class Write>
net::RawResult answer_of(const Write& write) {
  vimo::serialization::CountingWriter count;
  write(count);
  net::RawResult answer;
  answer.packet.reserve(1 + count.size());
  {
    vimo::serialization::BinaryWriter writer(answer.packet);
    writer.write(net::answer_success);
    write(writer);
  }
  answer.packet.flush();
  answer.offset = 1;
  return answer;
}

/// Adds what `folder` holds to `found`, depth first, links not followed:
/// each entry's relative path is its folder's with its name appended (no
/// path arithmetic per file), its kind the one the listing gives (a look
/// at the disk only where the file system gives none). True when a link
/// was seen.
bool walk(const std::string& folder, const std::string& relative, Found& found) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) cannot_list(folder);
  bool links = false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) cannot_list(folder);
      return links;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(::dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) != 0) cannot_list(folder);
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    std::string path = relative + '/' + name;
    if (type == DT_DIR) {
      links = walk(folder + '/' + name, path, found) || links;
      continue;
    }
    links = links || type == DT_LNK;
    found.push_back(std::move(path));
  }
}
}  // namespace

void FileSource::add(const bfs::path& root, const bfs::path& relative) {
  add(roots_.number(generic(root)), generic(relative));
}

void FileSource::set_relative(SentFile& file, const std::string& relative) {
  const auto slash = relative.rfind('/');
  file.folder =
      folders_.number(slash == std::string::npos ? std::string() : relative.substr(0, slash + 1));
  file.leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
}

void FileSource::add(std::uint32_t root, const std::string& relative) {
  const bfs::path full = bfs::path(roots_[root]) / relative;
  struct stat st;
  if (::lstat(full.c_str(), &st) != 0)
    throw vimo::Error(
        vimo::format_string("cannot add %s: %s", full.string(), std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) {
    VIMO_WARNING("%s is not a regular file; not sent", full.string());
    return;
  }
  SentFile f;
  f.root = root;
  set_relative(f, relative);
  f.size = static_cast<std::uint64_t>(st.st_size);
  f.modified = modified_ns(st);
  f.changed = changed_ns(st);
  f.inode = static_cast<std::uint64_t>(st.st_ino);
  VIMO_LOG(3, "adding %s (%s bytes) as %s", full.string(), f.size, files_.size());
  total_size_ += f.size;
  files_.push_back(std::move(f));
  record_.touch(files_.size() - 1);
}

void FileSource::add_path(const std::string& text) {
  const bfs::path path(text);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    throw vimo::Error(vimo::format_string("cannot send %s: %s", text, std::strerror(errno)));
  const bfs::path chosen = path.filename() == "." ? path.parent_path() : path;
  const bfs::path root = chosen.parent_path();
  if (!S_ISDIR(st.st_mode)) {
    add(root, chosen.filename());
    return;
  }
  // Folders themselves are not entries, so an empty folder sends nothing.
  Found found;
  const bool links = walk(chosen.string(), chosen.filename().string(), found);
  if (links) {
    add_archive(chosen);
    return;
  }
  // Ordered component by component, each path handed on as it is.
  std::sort(found.begin(), found.end(), component_less);
  files_.reserve(files_.size() + found.size());
  const std::uint32_t at = roots_.number(generic(root));
  for (auto& p : found) {
    add(at, p);
    std::string().swap(p);
  }
}

void FileSource::add_archive(const bfs::path& folder) {
  // The links arrive as links, inside one archive of the folder.
  const bfs::path place = snapshot_.parent_path() / archive_folder;
  make_private_directories(place);
  const std::string name = folder.filename().string() + archive_extension;
  VIMO_LOG_SCOPE(2, "%s holds links: sent as the archive %s", folder.string(), name);
  PackageWriter writer;
  writer.write({folder}, place / name, vimo::archive::Format::tar);
  add(place, name);
}

float FileSource::progress() const {
  const std::uint64_t total = total_size();
  return total == 0 ? 0.0f : static_cast<float>(transferred()) / static_cast<float>(total);
}

std::uint64_t FileSource::file_size(std::uint32_t id) const {
  if (id >= files_.size()) throw vimo::Error(vimo::format_string("no file %s", id));
  return files_[id].size;
}

std::string FileSource::relative_path(std::uint32_t id) const {
  if (id >= files_.size()) throw vimo::Error(vimo::format_string("no file %s", id));
  return relative_of(files_[id]);
}

FileList FileSource::files() const {
  FileList out;
  out.reserve(files_.size());
  for (const auto& f : files_) out.emplace_back(relative_of(f), f.size);
  return out;
}

FileSetInfo FileSource::info() const { return FileSetInfo{file_count(), total_size(), files()}; }

void FileSource::write_entry(vimo::serialization::ObjectWriter& out, std::uint32_t id) const {
  const SentFile& f = files_[id];
  out.write_joined(folders_[f.folder], f.leaf);
  out.write(f.size);
}

void FileSource::write_file_set(vimo::serialization::ObjectWriter& out) const {
  vimo::serialization::write_file_set(
      out, file_count(), total_size(), static_cast<std::uint32_t>(files_.size()),
      [this](vimo::serialization::ObjectWriter& o, std::uint32_t id) { write_entry(o, id); });
}

void FileSource::write_file_list(vimo::serialization::ObjectWriter& out) const {
  vimo::serialization::write_pair_list(
      out, static_cast<std::uint32_t>(files_.size()),
      [this](vimo::serialization::ObjectWriter& o, std::uint32_t id) { write_entry(o, id); });
}

net::RawResult FileSource::file_set_answer() const {
  return answer_of([this](vimo::serialization::ObjectWriter& out) { write_file_set(out); });
}

net::RawResult FileSource::file_list_answer() const {
  return answer_of([this](vimo::serialization::ObjectWriter& out) { write_file_list(out); });
}

crypto::Bytes FileSource::files_digest() const {
  crypto::DigestWriter digest(file_set_digest_algorithm);
  write_file_set(digest);
  return digest.finish();
}
vimo::Version FileSource::version() { return net::PeerProcedures::own_version(); }
}  // namespace machine
}  // namespace engine
