#pragma once
// The names a sending peer gives its files, checked before anything is
// written, and the files they become below the destination folder.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/machine/peer_block_source.hh"
#include "vimo/exception.hh"

namespace engine {
namespace transfer {

/// UnsafeName is a file name from a peer that could leave the destination
/// folder or does not name a file: refused before anything is written.
class UnsafeName : public vimo::Error {
 public:
  explicit UnsafeName(const std::string& message);
};

/// The components of a relative path from a peer, split on '/'. Raises
/// UnsafeName for an empty path, an absolute one, an empty, "." or ".."
/// component, a NUL or control character, or a path past the limits.
std::vector<std::string> checked_components(const std::string& path);

/// Checks every path of a sender's list (checked_components), refusing the
/// same path twice, a file whose path is another file's folder, a list
/// longer than limits::files_max, and sizes that do not add up to
/// `total_size`. Raises UnsafeName.
void check_file_list(const FileList& files, std::uint64_t total_size);

/// The name with the seven characters that no received name keeps
/// replaced by '-'.
std::string sanitized(const std::string& component);

/// ConfinedFolder opens files below one folder without following links
/// anywhere below it: every component is opened with O_NOFOLLOW relative to
/// its parent, so a link planted below the folder is refused, never
/// followed. Failures raise vimo::Error naming the path and the system error.
class ConfinedFolder {
 public:
  /// Opens `root` (made with its parents when missing); the root itself may
  /// be reached through links.
  explicit ConfinedFolder(const std::string& root);
  ~ConfinedFolder();
  ConfinedFolder(const ConfinedFolder&) = delete;
  ConfinedFolder& operator=(const ConfinedFolder&) = delete;

  const std::string& root() const { return root_; }
  /// Whether anything (a link included) exists at `components`.
  bool exists(const std::vector<std::string>& components) const;
  /// Opens (and creates, mode 0600) the file at `components` for writing,
  /// its missing folders made (mode 0700). The caller closes the result.
  int open_file(const std::vector<std::string>& components, bool create) const;
  /// Renames `from` to `to` (same folder) unless `to` exists; returns
  /// false when it does.
  bool rename_new(const std::vector<std::string>& from, const std::vector<std::string>& to) const;
  /// Removes the file at `components`; a missing one is no error.
  void remove(const std::vector<std::string>& components) const;

 private:
  /// The descriptor of the folder that holds the last component.
  int open_parent(const std::vector<std::string>& components, bool create) const;

  std::string root_;
  int fd_ = -1;
};

/// The components a received file lands at below the destination: the
/// sender's first component replaced by a free name when something of that
/// name exists (stem, " (n)", the extensions), remembered in `top_names`
/// so that every file of one received folder lands in the same folder.
/// `taken` says whether a name is in use.
std::vector<std::string> unique_destination(
    const std::vector<std::string>& sender, std::map<std::string, std::string>& top_names,
    const std::function<bool(const std::vector<std::string>&)>& taken);

/// The name a file is received into until it is complete.
std::string partial_name(const std::string& name);

}  // namespace transfer
}  // namespace engine
