#pragma once
// vimo/fs/: paths, whole-file reads and writes, atomic files, traced file operations.
// A file whose content is always replaced whole, through a sibling file, so
// that a process stopped at any point leaves the old or the new content.

#include <exception>
#include <iosfwd>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "vimo/bytes/stream.hh"
#include "vimo/core/printable.hh"
#include "vimo/lifetime/scoped_instance.hh"

namespace vimo {
namespace fs {

/// The sibling of path named ".<name>.<suffix>" in the same directory.
boost::filesystem::path sibling_path(const boost::filesystem::path& path,
                                     const std::string& suffix);

/// AtomicFile is a file replaced whole: a writer fills a sibling file, which
/// one rename moves over the old content once it is complete and on disk,
/// so that the name always holds a whole version, also for a reader in
/// another process. Constructing one for reading repairs what an
/// interrupted replacement left behind, including the set-aside previous
/// content that replacements of earlier versions made.
///
///   vimo::fs::AtomicFile state(path);
///   state.write().run([&](auto& handle) { handle.stream() << text; });
///   if (state.exists())
///     state.read().run([&](auto& handle) { handle.stream() >> text; });
///
/// One thread at a time; reading and writing exclude each other.
class AtomicFile : public Printable {
 public:
  class ReadHandle {
   public:
    explicit ReadHandle(AtomicFile* file);
    ReadHandle(ReadHandle&& other);
    ReadHandle(const ReadHandle&) = delete;
    ~ReadHandle();
    std::istream& stream();

   private:
    AtomicFile* file_;
    std::unique_ptr<std::istream> stream_;
  };

  /// WriteHandle replaces the file when destroyed, unless its content is
  /// incomplete: the stream failed, or the handle is destroyed because the
  /// action that wrote through it threw. Then the file keeps its content.
  class WriteHandle {
   public:
    explicit WriteHandle(AtomicFile* file);
    WriteHandle(WriteHandle&& other);
    WriteHandle(const WriteHandle&) = delete;
    /// Throws when the new content cannot be flushed or moved into place.
    ~WriteHandle() noexcept(false);
    std::ostream& stream();

   private:
    bool failing() const;

    void discard() noexcept;

    AtomicFile* file_;
    int fd_;
    std::unique_ptr<IOStream> stream_;
    int uncaught_;
    std::exception_ptr handled_;
  };

  /// What a file is opened for: `write_only` skips the repair, which a
  /// replacement does not need (it writes its sibling anew and renames it
  /// over whatever is in place).
  enum class Use { read_write, write_only };

  explicit AtomicFile(const boost::filesystem::path& path, Use use = Use::read_write);
  ~AtomicFile() override;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// Whether the file has content to read.
  bool exists() const { return exists_; }
  const boost::filesystem::path& path() const { return path_; }
  [[nodiscard]] ScopedInstance<ReadHandle> read();
  [[nodiscard]] ScopedInstance<WriteHandle> write();
  void print(std::ostream& out) const override;

 private:
  bool repair();
  void commit();

  boost::filesystem::path path_;
  bool exists_;
  bool reading_;
  bool writing_;
  boost::filesystem::path new_path_;
  boost::filesystem::path old_path_;
};

}  // namespace fs
}  // namespace vimo
