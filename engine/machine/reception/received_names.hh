#pragma once
// The names a sending peer gives its files, checked before anything is
// written, and the files they become below the destination folder.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/machine/blocks/block_source.hh"
#include "engine/machine/reception/claimed_names.hh"
#include "engine/machine/seeded_hash.hh"
#include "vimo/core/exception.hh"

namespace engine {
namespace machine {

/// UnsafeName is a file name from a peer that could leave the destination
/// folder or does not name a file: refused before anything is written.
class UnsafeName : public vimo::Error {
 public:
  explicit UnsafeName(const std::string& message);
};

/// The components of a relative path from a peer, split on '/'. Raises
/// UnsafeName for an empty path, an absolute one, an empty, "." or ".."
/// component, a NUL, or a path past the limits. Other bytes (control
/// characters, bytes that are not UTF-8) are a name's own, as the file
/// system allows them.
std::vector<std::string> checked_components(const std::string& path);

/// Checks the file list a sending peer announced: every path
/// (checked_components), refusing the same path twice, a file whose path
/// is another file's folder, a list longer than limits::files_max, and
/// sizes that do not add up to `total_size`. Raises UnsafeName.
void check_announced_files(const FileList& files, std::uint64_t total_size);

/// Whether the file of checked components `components` is among the
/// top-level names a person accepted: its first component is one of them,
/// or, for a file at the top, one of them with an extension (a folder may
/// come as one archive file of its name, as one that holds links does).
bool among_offered(const std::vector<std::string>& components,
                   const std::vector<std::string>& names);

/// The name with the seven characters that no received name keeps, and
/// every bidirectional control (which shows a name in another order than
/// its bytes, "exe.txt" for a program), replaced by '-'.
std::string sanitized(const std::string& component);

/// ConfinedFolder opens files below one folder without following links
/// anywhere below it: every component is opened with O_NOFOLLOW relative to
/// its parent, so a link planted below the folder is refused, never
/// followed. Failures raise vimo::Error naming the path and the system error.
class ConfinedFolder {
 public:
  /// Opens `root` (made with its parents when missing and `make` is set);
  /// the root itself may be reached through links.
  explicit ConfinedFolder(const std::string& root, bool make = true);
  ~ConfinedFolder();
  ConfinedFolder(const ConfinedFolder&) = delete;
  ConfinedFolder& operator=(const ConfinedFolder&) = delete;

  const std::string& root() const { return root_; }
  /// Whether anything (a link included) exists at `components`.
  bool exists(const std::vector<std::string>& components) const;
  /// Opens (and creates, mode 0600) the file at `components` for writing,
  /// its missing folders made (mode 0700). The caller closes the result.
  int open_file(const std::vector<std::string>& components, bool create) const;
  /// Creates the file at `components` (mode 0600), which must not exist
  /// yet, and opens it for writing, its missing folders made; -1 when
  /// something of that name exists. The caller closes the result. With a
  /// mark set, the new file carries it (where the file system keeps
  /// extended attributes).
  int create_file(const std::vector<std::string>& components) const;
  /// The mark files made from now on carry: the transfer they belong to.
  void set_mark(const std::string& mark) { mark_ = mark; }
  /// Removes the file at `components` when it is a regular file carrying
  /// this folder's mark (made for the same transfer before); true then.
  bool remove_if_marked(const std::vector<std::string>& components) const;
  /// Renames `from` to `to` (same folder) unless `to` exists; returns
  /// false when it does.
  bool rename_new(const std::vector<std::string>& from, const std::vector<std::string>& to) const;
  /// Removes the file at `components`; a missing one is no error.
  void remove(const std::vector<std::string>& components) const;
  /// Removes the folder at `components` when it is empty; a missing or
  /// non-empty one stays as it is.
  void remove_empty_folder(const std::vector<std::string>& components) const;
  /// A descriptor of the folder that holds the last component, for the
  /// caller to sync and close.
  int open_folder_of(const std::vector<std::string>& components) const;

 private:
  /// The descriptor of the folder that holds the last component, which the
  /// folder keeps (the caller does not close it).
  int open_parent(const std::vector<std::string>& components, bool create) const;
  /// unlinkat on the last component with `flags`; false with errno set
  /// when it failed.
  bool unlink(const std::vector<std::string>& components, int flags) const;

  /// A folder below the root opened before, with what it was when opened.
  struct Held {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::string root_;
  std::string mark_;
  int fd_ = -1;
  /// The folders opened last, by components: a folder that holds many
  /// files is walked to once, not once for every file. One that was
  /// removed, moved or replaced since is walked to anew.
  mutable std::map<std::vector<std::string>, Held> held_;
};

/// LocalNames chooses where the files of one reception land below its
/// folder, so that no two of them ever share a file: every component of a
/// sender's path is sanitised, and a name that is taken, by something on
/// disk or by another file or folder of this reception (its final or its
/// partial name, after sanitising), gets a free one instead (stem, " (n)",
/// the extensions). A folder of the sender keeps one local name, so every
/// file of it lands in the same folder. Nothing is created on disk.
class LocalNames {
 public:
  /// Whether something exists at the components below the folder.
  using OnDisk = std::function<bool(const std::vector<std::string>&)>;
  /// Frees the name at the components when what has it there is proved to
  /// be a partial file of this same transfer, left by an earlier try;
  /// whether it did.
  using Reclaim = std::function<bool(const std::vector<std::string>&)>;
  /// Where a file lands: its components below the folder, and the name (in
  /// the same folder) it is received into until it is complete.
  struct Placement {
    std::vector<std::string> local;
    std::string partial;
  };

  explicit LocalNames(OnDisk on_disk, Reclaim reclaim = {});

  /// Makes room for the names of `files` files whose last components
  /// take `bytes` bytes in all (each a final and a partial name).
  void reserve(std::size_t files, std::size_t bytes);

  /// Claims the names an earlier attempt chose for a file of sender
  /// components `sender` (as the reception's record keeps them). Raises
  /// UnsafeName when the two do not have as many components.
  void restore(const std::vector<std::string>& sender, const Placement& placement);
  /// Chooses and claims the names of the file of sender components
  /// `sender`. Raises vimo::Error when no free name is found.
  Placement assign(const std::vector<std::string>& sender);
  /// Another free, claimed partial name for the file at `local`, whose
  /// partial name turned out to be taken on disk.
  std::string another_partial(const std::vector<std::string>& local);
  /// Another free, claimed final name in the folder of `local`, whose name
  /// turned out to be taken on disk; returns the whole components.
  std::vector<std::string> another_final(const std::vector<std::string>& local);

 private:
  /// The first candidate for `wanted` in `parent` that nothing claims and
  /// nothing on disk has; the disk is not asked inside a folder this
  /// reception made.
  std::string free_name(const std::vector<std::string>& parent, const std::string& wanted);
  /// Whether a file or a folder of this reception has the name at `path`.
  bool claimed(const std::vector<std::string>& path) const;
  /// Claims the name at `path` for a file.
  void claim_file(const std::vector<std::string>& path);
  /// Whether something on disk has the name, as far as names chosen up
  /// front go: in a folder this reception made, only what it claimed.
  bool taken_on_disk(const std::vector<std::string>& path) const;
  std::string claim_partial(const std::vector<std::string>& parent, const std::string& name);

  /// Whether a partial name is free: nothing claims it, and nothing on disk
  /// has it or what has it was reclaimed.
  bool partial_free(const std::vector<std::string>& path, bool ask_disk);

  OnDisk on_disk_;
  Reclaim reclaim_;
  /// Final and partial names of files, by the number of their folder
  /// (`parents_`, by its joined components), and folders, claimed so far.
  ClaimedNames files_;
  std::unordered_map<std::string, std::uint32_t, SeededHash> parents_;
  std::set<std::string> folders_;
  /// The local name of a sender's folder, by local parent and sender name.
  std::map<std::pair<std::string, std::string>, std::string> folder_names_;
  /// Folders claimed while nothing on disk had their names (and folders
  /// below them): made by this reception, so nothing else chose names in
  /// them. A file that appears in one meanwhile still keeps its place: the
  /// partial file is made exclusively and the final rename never replaces.
  /// Folders of an earlier attempt are not among them.
  std::set<std::string> made_;
};

/// The name a file is received into until it is complete: hidden, marked,
/// and short enough for the file system's limit on a name.
std::string partial_name(const std::string& name);

/// For tests of a crash: kills the process (SIGKILL) when the test setting
/// `knob` holds the number `++count`; nothing when it is empty.
void kill_when_asked(const char* knob, unsigned& count);

}  // namespace machine
}  // namespace engine
