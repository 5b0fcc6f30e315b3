#pragma once
// The file manager's selection as the handler's data object.

#include <glib.h>

#include "contextual/platform/shell.hh"

namespace vorn {
namespace contextual {
namespace nautilus {

/// FileSelection hands the handler the local paths of a list of
/// NautilusFileInfo objects; a file without a local path (a remote or
/// virtual location) counts as an entry with an empty path, which the
/// handler skips. The list stays the caller's.
class FileSelection final : public platform::DataObject {
 public:
  explicit FileSelection(GList* files) : files_(files) {}

  /// E_FAIL for an empty list.
  platform::HRESULT get_file_drop(platform::FileDrop& drop) override;

 private:
  GList* files_;
};

}  // namespace nautilus
}  // namespace contextual
}  // namespace vorn
