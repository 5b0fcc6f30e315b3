#pragma once
// The context-menu handler.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contextual/item.hh"
#include "contextual/module.hh"
#include "contextual/platform/raster.hh"
#include "contextual/platform/shell.hh"

namespace vorn {
namespace contextual {

/// Handler is the object the file manager makes when the user opens the
/// context menu on files or folders: it takes the selection, adds the two
/// entries, describes them, and when one is chosen starts the desktop client
/// with "--link" or "--add" and the selected paths. It does not wait for the
/// client.
///
/// Both interfaces share one reference count; the handler destroys itself
/// at the Release that brings it to 0. The file manager calls it from one
/// thread at a time; the counts are atomic. No exception leaves a method:
/// failures are results.
class Handler final : public platform::IContextMenu, public platform::IShellExtInit {
 public:
  /// Count 1. Throws std::bad_alloc when memory runs out.
  Handler();
  virtual ~Handler();
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  platform::HRESULT QueryInterface(platform::REFIID riid, void** ppv) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;

  /// Takes the selected paths: E_INVALIDARG without a data object, E_FAIL
  /// when it holds no file or every path is empty.
  platform::HRESULT Initialize(platform::DataObject* data) override;

  /// Adds the two entries and a separator below them; E_FAIL, and nothing
  /// added, when the install directory cannot be used.
  platform::HRESULT QueryContextMenu(platform::Menu* menu, unsigned index, unsigned first_id,
                                     unsigned last_id, unsigned flags) override;
  platform::HRESULT GetCommandString(std::uintptr_t offset, unsigned type, unsigned* reserved,
                                     char* name, int max_length) override;
  /// Starts the client; E_FAIL when the verb names no entry or the install
  /// directory cannot be used, the system error's result when the client
  /// cannot be started (the paths are then kept).
  platform::HRESULT InvokeCommand(platform::CommandInfo* info) override;

  /// The action of the first entry whose verb is exactly `verb`, or
  /// Action::null (also for a null pointer).
  Action find_verb(const char* verb) const;
  Action find_verb(const wchar_t* verb) const;

 private:
  CountedObject counted_;
  std::atomic<std::int32_t> references_{1};
  const std::map<int, Item> items_;
  std::unique_ptr<platform::Bitmap> bitmap_;
  std::vector<std::string> paths_;
};

}  // namespace contextual
}  // namespace vorn
