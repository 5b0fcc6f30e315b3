/*
 * Carries a selection of files from the file manager to the desktop client. Initialize stores the
 * paths, QueryContextMenu inserts the entries from items_, and InvokeCommand turns the chosen verb
 * into an Action and starts the client with the stored paths. A command offset, a key of items_
 * and the value of an Action are the same number, and the methods rely on that. Methods that may
 * throw run their body inside guarded.
 */
#include "contextual/handler.hh"

#include <cstring>
#include <cwchar>
#include <new>

#include "contextual/install_directory.hh"
#include "contextual/menu_bitmap.hh"
#include "contextual/platform/strings.hh"
#include "contextual/texts.hh"
#include "mini_vimo_32/system/process.hh"

namespace vorn {
namespace contextual {

using namespace platform;

namespace {

/// The action an integer verb names: the command offset itself.
Action integer_action(std::uintptr_t verb) { return static_cast<Action>(verb & 0xffffu); }

/// Runs `body`, turning an exception into a result: none may reach the file
/// manager.
template <class Body>
HRESULT guarded(Body&& body) noexcept {
  // bad_alloc is caught first because the general handler would otherwise report it as
  // E_UNEXPECTED.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace

Handler::Handler() : items_(menu_items()), bitmap_(make_menu_bitmap(built_in_theme_library())) {}

Handler::~Handler() = default;

// IUnknown is answered with the IContextMenu base because the object has two interface bases, and
// a caller comparing identities must get the same pointer each time. The reference added here
// belongs to the caller.
HRESULT Handler::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IContextMenu || riid == IID_IUnknown)
    *ppv = static_cast<IContextMenu*>(this);
  else if (riid == IID_IShellExtInit)
    *ppv = static_cast<IShellExtInit*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

std::uint32_t Handler::AddRef() { return static_cast<std::uint32_t>(references_.fetch_add(1) + 1); }

// The new count is kept in a local because no member may be read once the object has deleted
// itself.
std::uint32_t Handler::Release() {
  const std::int32_t left = references_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return static_cast<std::uint32_t>(left);
}

HRESULT Handler::Initialize(DataObject* data) {
  return guarded([&] {
    if (data == nullptr) return E_INVALIDARG;
    FileDrop drop;
    if (failed(data->get_file_drop(drop))) return E_FAIL;
    // Cleared only after the drop was read, so a failed read keeps the earlier selection while an
    // empty drop discards it.
    paths_.clear();
    if (drop.paths.empty()) return E_FAIL;
    // Each path is kept whole, as the file system names it: the client gets
    // it as one argument of its own, so nothing is quoted or cut.
    for (std::string& path : drop.paths)
      if (!path.empty()) paths_.push_back(std::move(path));
    return paths_.empty() ? E_FAIL : S_OK;
  });
}

HRESULT Handler::QueryContextMenu(Menu* menu, unsigned index, unsigned first_id, unsigned,
                                  unsigned flags) {
  return guarded([&] {
    // A caller that wants only the default entry gets success with a count of 0, as neither entry
    // is a default.
    if ((flags & CMF_DEFAULTONLY) != 0) return make_hresult(false, 0, 0);
    const bool wanted =
        (flags & 0xfu) == CMF_NORMAL || (flags & CMF_VERBSONLY) != 0 || (flags & CMF_EXPLORE) != 0;
    if (!wanted) return make_hresult(false, 0, 0);
    if (install_directory().empty()) return E_FAIL;
    if (menu == nullptr) return E_INVALIDARG;
    // With index 5 and first_id 100, offsets 0 and 1 go to positions 5 and 6 with ids 100 and 101,
    // and the separator below to position 7. Both entries share the one bitmap, which the handler
    // goes on owning. An error part way leaves the entries already inserted in the menu.
    for (const auto& [offset, item] : items_) {
      MenuItemInfo entry;
      entry.mask = MIIM_FTYPE | MIIM_BITMAP | MIIM_STRING | MIIM_ID | MIIM_STATE;
      entry.type = MFT_STRING;
      entry.state = MFS_ENABLED;
      entry.id = first_id + static_cast<unsigned>(offset);
      entry.text = item.text;
      entry.bitmap = bitmap_.get();
      if (const int error = menu->insert_item(index + static_cast<unsigned>(offset), entry))
        return hresult_from_system_error(error);
    }
    MenuItemInfo separator;
    separator.mask = MIIM_TYPE;
    separator.type = MFT_SEPARATOR;
    if (const int error =
            menu->insert_item(index + static_cast<unsigned>(items_.size()), separator))
      return hresult_from_system_error(error);
    // The code part of the result tells the caller how many ids were used, here 2; the separator
    // takes none.
    return make_hresult(false, 0, static_cast<unsigned>(items_.size()));
  });
}

HRESULT Handler::GetCommandString(std::uintptr_t offset, unsigned type, unsigned*, char* name,
                                  int max_length) {
  return guarded([&] {
    // Comparing with the size is enough because the keys run from 0 without gaps.
    const bool known = offset < items_.size();
    // Validation comes before the check below because an unknown offset is an answer here,
    // S_FALSE, and not a failure.
    if (type == GCS_VALIDATEA || type == GCS_VALIDATEW) return known ? S_OK : S_FALSE;
    if (!known) return E_FAIL;
    const Item& item = items_.at(static_cast<int>(offset));
    // For the wide types the caller passes a wchar_t buffer through the char pointer; only the two
    // wide cases may use this view.
    auto* wide = reinterpret_cast<wchar_t*>(name);
    switch (type) {
      case GCS_VERBA:
        return copy_text(item.verb, name, max_length);
      case GCS_HELPTEXTA:
        return copy_text(item.help, name, max_length);
      case GCS_VERBW:
        return copy_text(item.verb_wide, wide, max_length);
      case GCS_HELPTEXTW:
        return copy_text(item.help_wide, wide, max_length);
      default:
        return E_INVALIDARG;
    }
  });
}

HRESULT Handler::InvokeCommand(CommandInfo* info) {
  return guarded([&] {
    if (info == nullptr) return E_INVALIDARG;
    // The size field tells which structure the caller allocated; the extended fields may be
    // touched only when it matches exactly.
    auto* extended =
        info->size == sizeof(CommandInfoEx) ? static_cast<CommandInfoEx*>(info) : nullptr;
    Action action;
    // The wide verb counts only when the mask says it is filled in. Either form may hold a text or
    // a number in place of the pointer: a number of 0x10001 is cut to its low 16 bits, 1, which is
    // send.
    if (extended != nullptr && (info->mask & CMIC_MASK_UNICODE) != 0)
      action = is_verb_text(extended->verb_wide)
                   ? find_verb(extended->verb_wide)
                   : integer_action(reinterpret_cast<std::uintptr_t>(extended->verb_wide));
    else
      action = is_verb_text(info->verb)
                   ? find_verb(info->verb)
                   : integer_action(reinterpret_cast<std::uintptr_t>(info->verb));
    // A verb that names no entry starts nothing, and says so.
    if (action != Action::send && action != Action::get_a_link) return E_FAIL;
    const std::string& directory = install_directory();
    if (directory.empty()) return E_FAIL;

    vimo::system::Process::Arguments arguments;
    arguments.reserve(paths_.size() + 2);
    arguments.push_back(program_path(directory));
    arguments.push_back(action == Action::send ? texts::send_option : texts::link_option);
    arguments.insert(arguments.end(), paths_.begin(), paths_.end());
    // Caught here and not left to guarded, which would replace the system's error with
    // E_UNEXPECTED.
    try {
      vimo::system::Process client(std::move(arguments));
      if (extended != nullptr && (info->mask & CMIC_MASK_CALLER_COLLECTS) != 0)
        extended->started_process = client.id();
    } catch (const vimo::system::StartError& error) {
      return hresult_from_system_error(error.code());
    }
    // Reached only after a successful start, so a failed one can be tried again with the same
    // paths.
    paths_.clear();
    return S_OK;
  });
}

Action Handler::find_verb(const char* verb) const {
  if (verb == nullptr) return Action::null;
  for (const auto& [offset, item] : items_)
    if (std::strcmp(item.verb, verb) == 0) return item.action;
  return Action::null;
}

Action Handler::find_verb(const wchar_t* verb) const {
  if (verb == nullptr) return Action::null;
  for (const auto& [offset, item] : items_)
    if (std::wcscmp(item.verb_wide, verb) == 0) return item.action;
  return Action::null;
}

}  // namespace contextual
}  // namespace vorn
