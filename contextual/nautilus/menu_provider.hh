#pragma once
// The file manager's menu provider: the two menu entries of the
// context-menu handler as Nautilus menu items.

#include <glib-object.h>

namespace vorn {
namespace contextual {
namespace nautilus {

/// Registers the provider's type (a GObject implementing
/// NautilusMenuProvider) with the file manager's `module` and returns it.
GType register_menu_provider(GTypeModule* module);

}  // namespace nautilus
}  // namespace contextual
}  // namespace vorn
