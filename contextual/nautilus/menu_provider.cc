#include "contextual/nautilus/menu_provider.hh"

#include <gio/gio.h>
#include <glib-object.h>
// The header declares the module entry points without C linkage; GLib's
// own headers come first, outside the block.
extern "C" {
#include <nautilus-extension.h>
}

#include <cstring>
#include <memory>
#include <string>

#include "contextual/exports.hh"
#include "contextual/module.hh"
#include "contextual/nautilus/file_selection.hh"
#include "contextual/nautilus/menu_collector.hh"
#include "contextual/texts.hh"
#include "vimo/core/format.hh"

namespace vorn {
namespace contextual {
namespace nautilus {

namespace {

using namespace platform;

/// The command ids handed to the handler; the offset of an entry is its id
/// less the first.
constexpr unsigned first_command_id = 1;
constexpr unsigned last_command_id = 0x7fff;

struct Provider {
  GObject parent;
};

struct ProviderClass {
  GObjectClass parent;
};

/// Command is what a menu item runs: the handler that made it (one reference
/// per item) and the entry's verb.
struct Command {
  IContextMenu* menu;
  std::string verb;
};

void free_command(gpointer data, GClosure*) {
  auto* command = static_cast<Command*>(data);
  command->menu->Release();
  delete command;
}

/// Collects a started client when it ends, so that none is left behind as
/// a zombie of the file manager.
void collect_client(GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }

void run_command(NautilusMenuItem*, gpointer data) {
  try {
    auto* command = static_cast<Command*>(data);
    CommandInfoEx info;
    info.mask = CMIC_MASK_CALLER_COLLECTS;
    info.verb = command->verb.c_str();
    const HRESULT result = command->menu->InvokeCommand(&info);
    if (info.started_process > 0) g_child_watch_add(info.started_process, collect_client, nullptr);
    if (failed(result)) {
      const std::string reason =
          hresult_facility(result) == facility_system
              ? std::string(g_strerror(static_cast<int>(hresult_code(result))))
              : vimo::format_string(texts::command_failed_code, static_cast<unsigned>(result));
      g_warning("%s", vimo::format_string(texts::command_failed, command->verb, reason).c_str());
    }
  } catch (...) {
    // Nothing may unwind into the file manager.
  }
}

/// The handler's entries for `files`, each with the command it runs; an
/// empty list when the handler offers none.
GList* build_items(GList* files) {
  FileSelection selection(files);
  ComPointer<IClassFactory> factory;
  if (failed(DllGetClassObject(handler_class_id, IID_IClassFactory, factory.out()))) return nullptr;
  ComPointer<IShellExtInit> init;
  if (failed(factory->CreateInstance(nullptr, IID_IShellExtInit, init.out()))) return nullptr;
  if (failed(init->Initialize(&selection))) return nullptr;
  ComPointer<IContextMenu> menu;
  if (failed(init->QueryInterface(IID_IContextMenu, menu.out()))) return nullptr;
  MenuCollector collected;
  const HRESULT added =
      menu->QueryContextMenu(&collected, 0, first_command_id, last_command_id, CMF_NORMAL);
  if (failed(added)) return nullptr;

  GList* items = nullptr;
  try {
    for (const auto& entry : collected.entries()) {
      if (entry.separator || entry.id < first_command_id) continue;
      const unsigned offset = entry.id - first_command_id;
      char verb[128];
      char help[512];
      if (failed(menu->GetCommandString(offset, GCS_VERBA, nullptr, verb, sizeof verb)) ||
          failed(menu->GetCommandString(offset, GCS_HELPTEXTA, nullptr, help, sizeof help)))
        continue;
      const std::string name = std::string(texts::item_name_prefix) + verb;
      NautilusMenuItem* item =
          nautilus_menu_item_new(name.c_str(), menu_label(entry.text).c_str(), help, nullptr);
      items = g_list_append(items, item);
      auto command = std::make_unique<Command>(Command{menu.get(), verb});
      menu->AddRef();
      g_signal_connect_data(item, "activate", G_CALLBACK(run_command), command.release(),
                            free_command, GConnectFlags(0));
    }
  } catch (...) {
    nautilus_menu_item_list_free(items);
    throw;
  }
  return items;
}

GList* get_file_items(NautilusMenuProvider*, GList* files) {
  try {
    return build_items(files);
  } catch (...) {
    return nullptr;
  }
}

void provider_class_init(gpointer, gpointer) {}

void provider_init(GTypeInstance*, gpointer) {}

void menu_provider_init(gpointer interface, gpointer) {
  static_cast<NautilusMenuProviderInterface*>(interface)->get_file_items = get_file_items;
}

}  // namespace

GType register_menu_provider(GTypeModule* module) {
  static const GTypeInfo info = {sizeof(ProviderClass),
                                 nullptr,
                                 nullptr,
                                 provider_class_init,
                                 nullptr,
                                 nullptr,
                                 sizeof(Provider),
                                 0,
                                 provider_init,
                                 nullptr};
  const GType type = g_type_module_register_type(module, G_TYPE_OBJECT, texts::provider_type_name,
                                                 &info, GTypeFlags(0));
  static const GInterfaceInfo menu_provider = {menu_provider_init, nullptr, nullptr};
  g_type_module_add_interface(module, type, NAUTILUS_TYPE_MENU_PROVIDER, &menu_provider);
  return type;
}

}  // namespace nautilus
}  // namespace contextual
}  // namespace vorn
