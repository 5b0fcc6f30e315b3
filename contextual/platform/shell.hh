#pragma once
// The file manager's side of a context-menu extension, as the extension sees
// it: the selection it is handed, the menu it adds entries to, and the
// command it is asked to run. The file-manager glue (nautilus/) implements
// the selection and the menu; the handler implements the two interfaces.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "contextual/platform/com.hh"
#include "contextual/platform/raster.hh"

namespace vorn {
namespace contextual {
namespace platform {

constexpr IID IID_IContextMenu = {
    0x000214E4, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IShellExtInit = {
    0x000214E8, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

/// FileDrop is a selection of files and folders: their paths as the file
/// system names them (bytes, any length), in selection order.
struct FileDrop {
  std::vector<std::string> paths;
};

/// DataObject is the selection the file manager hands a handler.
class DataObject {
 public:
  /// Fills `drop` with the selected paths; S_OK, or a failure when the
  /// object holds no files.
  virtual HRESULT get_file_drop(FileDrop& drop) = 0;

 protected:
  ~DataObject() = default;
};

// Fields and values of a menu entry.
constexpr std::uint32_t MIIM_STATE = 0x01;
constexpr std::uint32_t MIIM_ID = 0x02;
constexpr std::uint32_t MIIM_TYPE = 0x10;
constexpr std::uint32_t MIIM_STRING = 0x40;
constexpr std::uint32_t MIIM_BITMAP = 0x80;
constexpr std::uint32_t MIIM_FTYPE = 0x100;
constexpr std::uint32_t MFT_STRING = 0x0;
constexpr std::uint32_t MFT_SEPARATOR = 0x800;
constexpr std::uint32_t MFS_ENABLED = 0x0;

/// MenuItemInfo describes one entry to insert: which fields count (`mask`),
/// its kind, state and command id, its text (with '&' before the mnemonic,
/// "&&" for a plain '&') and its picture. The menu copies the text; the
/// picture stays the caller's and must outlive the menu.
struct MenuItemInfo {
  std::uint32_t mask = 0;
  std::uint32_t type = MFT_STRING;
  std::uint32_t state = MFS_ENABLED;
  std::uint32_t id = 0;
  const char* text = nullptr;
  const Bitmap* bitmap = nullptr;
};

/// Menu is the context menu being built.
class Menu {
 public:
  /// Inserts `item` before the entry at `position` (at the end when past
  /// it). Returns 0, or the system error number of a failed insertion.
  virtual int insert_item(unsigned position, const MenuItemInfo& item) = 0;

 protected:
  ~Menu() = default;
};

// Flags of QueryContextMenu: the low four bits hold the kind of menu.
constexpr unsigned CMF_NORMAL = 0x0;
constexpr unsigned CMF_DEFAULTONLY = 0x1;
constexpr unsigned CMF_VERBSONLY = 0x2;
constexpr unsigned CMF_EXPLORE = 0x4;

// Requests of GetCommandString.
constexpr unsigned GCS_VERBA = 0;
constexpr unsigned GCS_HELPTEXTA = 1;
constexpr unsigned GCS_VALIDATEA = 2;
constexpr unsigned GCS_VERBW = 4;
constexpr unsigned GCS_HELPTEXTW = 5;
constexpr unsigned GCS_VALIDATEW = 6;

/// Bit of CommandInfo::mask: the extended structure's wide verb counts.
constexpr std::uint32_t CMIC_MASK_UNICODE = 0x4000;
/// Bit of CommandInfo::mask: the caller collects a started program itself
/// and finds its process id in CommandInfoEx::started_process.
constexpr std::uint32_t CMIC_MASK_CALLER_COLLECTS = 0x00000040;

/// CommandInfo names the command to run: `verb` is either a verb text or,
/// when its value is below 0x10000, the command's offset (an integer verb,
/// see integer_verb). `size` is sizeof the structure passed.
struct CommandInfo {
  std::uint32_t size = sizeof(CommandInfo);
  std::uint32_t mask = 0;
  const char* verb = nullptr;
};

/// CommandInfoEx adds the wide verb and the started program.
struct CommandInfoEx : CommandInfo {
  CommandInfoEx() { size = sizeof(CommandInfoEx); }
  const wchar_t* verb_wide = nullptr;
  /// Set by the handler when CMIC_MASK_CALLER_COLLECTS is on and a program
  /// was started; 0 otherwise.
  pid_t started_process = 0;
};

/// The verb pointer that stands for command offset `offset`.
inline const char* integer_verb(unsigned offset) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(offset & 0xffffu));
}
inline const wchar_t* integer_verb_wide(unsigned offset) {
  return reinterpret_cast<const wchar_t*>(static_cast<std::uintptr_t>(offset & 0xffffu));
}
/// Whether `verb` is a text rather than an integer verb.
template <class Char>
bool is_verb_text(const Char* verb) {
  return (reinterpret_cast<std::uintptr_t>(verb) >> 16) != 0;
}

/// IShellExtInit receives the selection a handler works on.
class IShellExtInit : public IUnknown {
 public:
  virtual HRESULT Initialize(DataObject* data) = 0;

 protected:
  ~IShellExtInit() = default;
};

/// IContextMenu adds entries to a context menu, describes them and runs them.
class IContextMenu : public IUnknown {
 public:
  /// Inserts the entries at `index`, with command ids from `first_id`; the
  /// success result's code is the number of entries added.
  virtual HRESULT QueryContextMenu(Menu* menu, unsigned index, unsigned first_id, unsigned last_id,
                                   unsigned flags) = 0;
  /// Answers verb, help-text and validation requests (GCS_*) about the entry
  /// at `offset`, writing at most `max_length` characters, the terminating
  /// zero included, into `name` (a wchar_t buffer for the wide requests).
  virtual HRESULT GetCommandString(std::uintptr_t offset, unsigned type, unsigned* reserved,
                                   char* name, int max_length) = 0;
  /// Runs the entry that `info` names.
  virtual HRESULT InvokeCommand(CommandInfo* info) = 0;

 protected:
  ~IContextMenu() = default;
};

}  // namespace platform
}  // namespace contextual
}  // namespace vorn
