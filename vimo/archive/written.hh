#pragma once
// What one extraction put on disk, so that a failed one leaves nothing.

#include <vector>

#include <boost/filesystem/path.hpp>

namespace vimo {
namespace archive {
namespace detail {

/// Written records every path an extraction creates below (and including)
/// its destination, in the order they appear, and removes them all when it
/// ends without keep(): a failed extraction (a refused entry, a bound
/// reached, damage, a full disk) leaves the destination as it found it.
/// Paths that were there before are never recorded, so never removed.
class Written {
 public:
  /// Records the destination itself, and its missing parents, when it does
  /// not exist yet.
  explicit Written(const boost::filesystem::path& root);
  /// Removes what was recorded, last first, unless keep() was called.
  ~Written();
  Written(const Written&) = delete;
  Written& operator=(const Written&) = delete;

  /// Creates the destination (recorded above) when it is missing.
  void make_root();
  /// Records `target` and each of its missing parents below the root,
  /// before the entry is written there.
  void before_writing(const boost::filesystem::path& target);
  /// The extraction succeeded: everything stays.
  void keep() { kept_ = true; }

 private:
  const boost::filesystem::path root_;
  std::vector<boost::filesystem::path> created_;
  bool kept_ = false;
};

}  // namespace detail
}  // namespace archive
}  // namespace vimo
