// The file manager's module entry points: it loads the module, lets it
// register its types, and makes one object of each type it lists.

#include <gio/gio.h>
#include <glib-object.h>
// The header declares the module entry points without C linkage; GLib's
// own headers come first, outside the block.
extern "C" {
#include <nautilus-extension.h>
}

#include "contextual/exports.hh"
#include "contextual/nautilus/menu_provider.hh"

namespace {

/// The types registered by the last initialisation: the menu provider.
GType registered_types[1] = {0};

}  // namespace

extern "C" {

VORNMENU_EXPORT void nautilus_module_initialize(GTypeModule* module) {
  try {
    registered_types[0] = vorn::contextual::nautilus::register_menu_provider(module);
  } catch (...) {
    registered_types[0] = 0;
  }
}

VORNMENU_EXPORT void nautilus_module_shutdown(void) {}

VORNMENU_EXPORT void nautilus_module_list_types(const GType** types, int* count) {
  *types = registered_types;
  *count = registered_types[0] != 0 ? 1 : 0;
}

}  // extern "C"
