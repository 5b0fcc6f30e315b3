/*
 * Vets the names, identifiers and file lists that come with a transfer, and supplies the behaviour
 * concrete buffers share. List checks and path building both go through check_file_name(), so one
 * set of name rules holds for either. The base class knows no storage: it looks up sizes, names
 * and valid addresses in the list from files() and sends reads to get(). Refused descriptions
 * raise InvalidManifest, while a chunk address outside the list or its file raises
 * DataUnavailable.
 */
#include "engine/transfer/transfer_buffer.hh"

#include <cstdio>
#include <ostream>

#include <boost/filesystem/operations.hpp>

#include "engine/transfer/limits.hh"
#include "vimo/format.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.TransferBuffer");

namespace engine {
namespace transfer {

namespace {
constexpr const char* unavailable = "the transfer's data is not available (yet)";
constexpr const char* bad_name = "file name %s would leave the transfer's directory";
constexpr const char* bad_id = "transaction identifier %s is not usable as a name";
constexpr const char* bad_list = "the file list holds %s entries of %s bytes, not %s of %s";
constexpr const char* no_entry = "no file %s in a transfer of %s files";

// Spelled out as ASCII ranges, so the answer does not vary with the locale.
bool plain_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}
}  // namespace

DataUnavailable::DataUnavailable() : vimo::Exception(unavailable) {}

InvalidManifest::InvalidManifest(const std::string& message) : vimo::Error(message) {}

void check_file_name(const std::string& name) {
  const auto refuse = [&] { throw InvalidManifest(vimo::format_string(bad_name, name)); };
  // The test for an empty name comes first because front() needs a character to look at.
  if (name.empty() || name.size() > limits::file_name_bytes || name.front() == '/') refuse();
  // A null would cut the name short wherever it is passed on as a C string, and a backslash
  // separates folders on Windows.
  if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) refuse();
  std::size_t begin = 0;
  // The bound includes size() so that a trailing slash yields a last, empty part: "a/" gives "a",
  // then begins again at 2 and finds "", which is refused.
  while (begin <= name.size()) {
    std::size_t end = name.find('/', begin);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(begin, end - begin);
    if (part.empty() || part == "." || part == "..") refuse();
    begin = end + 1;
  }
}

void check_manifest_files(const FileList& files, std::uint64_t count, std::uint64_t full_size) {
  std::uint64_t sum = 0;
  for (const auto& entry : files) {
    // Names are vetted inside the loop, so a bad one is reported ahead of a wrong count or total.
    check_file_name(entry.first);
    if (entry.second > full_size - sum)
      sum = full_size + 1;  // would overflow or exceed
    else
      sum += entry.second;
  }
  if (files.size() != count || sum != full_size)
    throw InvalidManifest(vimo::format_string(bad_list, files.size(), sum, count, full_size));
}

// With dots and slashes excluded, an accepted identifier is a single path component and can be
// neither "." nor "..".
void check_transaction_id(const std::string& id) {
  bool good = !id.empty() && id.size() <= limits::transaction_id_bytes;
  for (char c : id) good = good && plain_character(c);
  if (!good) throw InvalidManifest(vimo::format_string(bad_id, id));
}

// Works on the text of the paths alone; the file system is not consulted, so neither path has to
// exist.
boost::filesystem::path contained_path(const boost::filesystem::path& root,
                                       const std::string& name) {
  check_file_name(name);
  const auto base = root.lexically_normal();
  const auto joined = (root / name).lexically_normal();
  // Component by component: "a/b" lies below "a", "ab" does not.
  auto b = base.begin(), j = joined.begin();
  // A root with a trailing slash can end in an empty or "." element that the joined path lacks, so
  // the comparison stops there. For /home/u/dl and a/b the elements match through "dl", and the
  // rest is the name.
  for (; b != base.end() && !b->empty() && *b != "."; ++b, ++j)
    if (j == joined.end() || *j != *b) throw InvalidManifest(vimo::format_string(bad_name, name));
  return joined;
}

TransferBuffer::TransferBuffer(std::string transaction_id)
    : transaction_id_(std::move(transaction_id)) {}

TransferBuffer::~TransferBuffer() = default;

// The size plays no part here: the result is as long as the chunk that get() returns.
crypto::Bytes TransferBuffer::read(std::uint32_t file, std::uint64_t offset, std::uint64_t) {
  return crypto::Bytes(get(file, offset));
}

crypto::Bytes TransferBuffer::read(std::uint32_t file, std::uint64_t offset, std::uint64_t size,
                                   std::uint64_t) {
  return read(file, offset, size);
}

void TransferBuffer::end() {}

// The answer follows sealed_blocks_ at the time of the call, so a buffer has to settle that flag
// before its version is asked for.
vimo::Version TransferBuffer::version() const {
  return sealed_blocks_ ? vimo::Version(0, 10, 0) : vimo::Version(0, 9, 40);
}

std::uint64_t TransferBuffer::file_size(std::uint32_t index) const {
  // files() returns the list by value, so it is fetched once, and the bound and the entry come
  // from the same copy.
  const FileList list = files();
  if (index >= list.size()) throw vimo::Error(vimo::format_string(no_entry, index, list.size()));
  return list[index].second;
}

std::string TransferBuffer::file_name(std::uint32_t index) const {
  const FileList list = files();
  if (index >= list.size()) throw vimo::Error(vimo::format_string(no_entry, index, list.size()));
  return list[index].first;
}

void TransferBuffer::check_address(std::uint32_t file, std::uint64_t offset) const {
  const FileList list = files();
  bool good = file < list.size();
  if (good) {
    const std::uint64_t size = list[file].second;
    // An empty file still has one address, offset 0, so its empty chunk can be stored and fetched.
    // In a file of 5 bytes, offsets 0 to 4 pass and 5 does not.
    good = size == 0 ? offset == 0 : offset < size;
  }
  if (!good) {
    // The exception carries only a fixed text, so the refused address is recorded here.
    VIMO_LOG(1, "%s: no chunk at file %s, offset %s", *this, file, offset);
    throw DataUnavailable();
  }
}

std::string TransferBuffer::chunk_name(std::uint32_t file, std::uint64_t offset, char separator) {
  char digits[32];
  // Zero padding makes the names of one file's chunks sort by offset. File 2 at 65536 with an
  // underscore becomes 2_00000000000000065536; the 20 digits and the closing null fit the array.
  std::snprintf(digits, sizeof digits, "%0*llu", limits::offset_digits,
                static_cast<unsigned long long>(offset));
  return std::to_string(file) + separator + digits;
}

void TransferBuffer::print(std::ostream& out) const {
  out << "transfer buffer (" << transaction_id_ << ")";
}

}  // namespace transfer
}  // namespace engine
