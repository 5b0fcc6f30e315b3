#include "contextual/nautilus/file_selection.hh"

#include <gio/gio.h>
#include <glib-object.h>
// The header declares the module entry points without C linkage; GLib's
// own headers come first, outside the block.
extern "C" {
#include <nautilus-extension.h>
}

#include <memory>

namespace vorn {
namespace contextual {
namespace nautilus {

platform::HRESULT FileSelection::get_file_drop(platform::FileDrop& drop) {
  drop.paths.clear();
  for (GList* entry = files_; entry != nullptr; entry = entry->next) {
    if (!NAUTILUS_IS_FILE_INFO(entry->data)) continue;
    std::unique_ptr<GFile, decltype(&g_object_unref)> location(
        nautilus_file_info_get_location(NAUTILUS_FILE_INFO(entry->data)), &g_object_unref);
    // The path as bytes, whatever its length and encoding.
    std::unique_ptr<char, decltype(&g_free)> path(
        location ? g_file_get_path(location.get()) : nullptr, &g_free);
    drop.paths.emplace_back(path ? path.get() : "");
  }
  return drop.paths.empty() ? platform::E_FAIL : platform::S_OK;
}

}  // namespace nautilus
}  // namespace contextual
}  // namespace vorn
