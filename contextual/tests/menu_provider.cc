// The module as the file manager loads it: its module entry points, its
// menu provider, and file-info objects made here.

#include <gio/gio.h>
#include <glib-object.h>
// The header declares the module entry points without C linkage; GLib's
// own headers come first, outside the block.
extern "C" {
#include <nautilus-extension.h>
}
#include <sys/wait.h>

#include <cerrno>

#include "contextual/tests/loaded_module.hh"

namespace {

using namespace module_test;

// A file-info object: one location, nothing else.

struct TestFileInfo {
  // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent.
  GObject parent;
  // An owned reference, dropped in the finalizer; null for a file without a location.
  GFile* location;
};

struct TestFileInfoClass {
  GObjectClass parent;
};

// Declared ahead because the callbacks below cast with this type, while its registration needs
// their addresses.
GType test_file_info_type();

// Hands out a new reference, which the caller has to release; the object keeps its own.
GFile* test_file_info_location(NautilusFileInfo* info) {
  auto* self = G_TYPE_CHECK_INSTANCE_CAST(info, test_file_info_type(), TestFileInfo);
  return self->location != nullptr ? G_FILE(g_object_ref(self->location)) : nullptr;
}

void test_file_info_finalize(GObject* object) {
  auto* self = G_TYPE_CHECK_INSTANCE_CAST(object, test_file_info_type(), TestFileInfo);
  g_clear_object(&self->location);
  // Chaining up comes last, since GObject's finalizer ends the object's life. The lookup goes one
  // step up from the object's actual class, which is GObject for an instance of exactly this type.
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

// Registers the type on the first call and returns the stored id afterwards, because a type name
// can be registered only once in a process. The interface is added right after registration,
// before an instance can exist.
GType test_file_info_type() {
  static GType type = 0;
  if (type == 0) {
    const GTypeInfo info = {
        sizeof(TestFileInfoClass),
        nullptr,
        nullptr,
        [](gpointer klass, gpointer) { G_OBJECT_CLASS(klass)->finalize = test_file_info_finalize; },
        nullptr,
        nullptr,
        sizeof(TestFileInfo),
        0,
        nullptr,
        nullptr};
    type = g_type_register_static(G_TYPE_OBJECT, "TolvaneTestFileInfo", &info, GTypeFlags(0));
    const GInterfaceInfo file_info = {
        [](gpointer interface, gpointer) {
          static_cast<NautilusFileInfoInterface*>(interface)->get_location =
              test_file_info_location;
        },
        nullptr, nullptr};
    g_type_add_interface_static(type, NAUTILUS_TYPE_FILE_INFO, &file_info);
  }
  return type;
}

/// A file-info object for `location` (taken over; may be null).
NautilusFileInfo* make_file_info(GFile* location) {
  // GObject zeroes new instances, so `location` is null until the next line stores the reference.
  // The caller owns the returned object.
  auto* self = static_cast<TestFileInfo*>(g_object_new(test_file_info_type(), nullptr));
  self->location = location;
  return NAUTILUS_FILE_INFO(self);
}

// The file manager's type module: loading it initialises the extension.

struct TestTypeModule {
  GTypeModule parent;
};

struct TestTypeModuleClass {
  GTypeModuleClass parent;
};

// A global, because the load hook is a plain function pointer and can capture nothing. It has to
// be set before g_type_module_use runs the hook.
decltype(&nautilus_module_initialize) initialize_extension = nullptr;

GType test_type_module_type() {
  static GType type = 0;
  if (type == 0) {
    const GTypeInfo info = {
        sizeof(TestTypeModuleClass),
        nullptr,
        nullptr,
        [](gpointer klass, gpointer) {
          // Returning TRUE tells GLib that loading succeeded. The hook passes the type module on,
          // so that the extension can register its types with it.
          G_TYPE_MODULE_CLASS(klass)->load = [](GTypeModule* module) -> gboolean {
            initialize_extension(module);
            return TRUE;
          };
          G_TYPE_MODULE_CLASS(klass)->unload = [](GTypeModule*) {};
        },
        nullptr,
        nullptr,
        sizeof(TestTypeModule),
        0,
        nullptr,
        nullptr};
    type =
        g_type_register_static(G_TYPE_TYPE_MODULE, "TolvaneTestTypeModule", &info, GTypeFlags(0));
  }
  return type;
}

/// Keeps the warnings GLib logs.
void keep_warning(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
  // `data` is the vector given to g_log_set_handler; it must outlive the handler.
  static_cast<std::vector<std::string>*>(data)->push_back(message);
}

/// The extension as the file manager holds it: loaded once, its types
/// registered once, for the rest of the process (GLib keeps a registered
/// type, so the module is never unloaded). Its install directory is one for
/// the process too, since the module reads it once.
struct Extension {
  Extension() {
    boost::filesystem::create_directories(install_directory());
    install_stand_in(program());
    const std::string file = (scratch / "install-dir").string();
    write_file(file, install_directory().string() + "\n");
    ::chmod(file.c_str(), 0644);
    ::setenv(install_file_variable, file.c_str(), 1);

    handle = ::dlopen(VORNMENU_MODULE, RTLD_NOW | RTLD_LOCAL);
    initialize_extension =
        symbol<decltype(&nautilus_module_initialize)>("nautilus_module_initialize");
    list_types = symbol<decltype(&nautilus_module_list_types)>("nautilus_module_list_types");
    can_unload_now = symbol<decltype(&DllCanUnloadNow)>("DllCanUnloadNow");
    type_module = G_TYPE_MODULE(g_object_new(test_type_module_type(), nullptr));
    // The first use runs the load hook and with it the extension's initialisation, so the types
    // are registered before list_types is asked for them. The use is not given back.
    g_type_module_use(type_module);
  }

  template <class Function>
  Function symbol(const char* name) const {
    // A null handle is caught here because glibc's dlsym takes it as RTLD_DEFAULT and would search
    // the symbols already loaded in the process.
    return handle != nullptr ? reinterpret_cast<Function>(::dlsym(handle, name)) : nullptr;
  }

  // The space in the name makes the tests cover an install path that would fall apart if it were
  // split at blanks.
  boost::filesystem::path install_directory() const { return scratch / "opt tolvane"; }
  std::string program() const { return (install_directory() / "Tolvane").string(); }

  TemporaryDirectory scratch;
  void* handle = nullptr;
  decltype(&nautilus_module_list_types) list_types = nullptr;
  decltype(&DllCanUnloadNow) can_unload_now = nullptr;
  GTypeModule* type_module = nullptr;
};

Extension& extension() {
  // Built on the first call and shared by all tests of the process, so a test that changes the
  // installed program has to put it back.
  static Extension loaded;
  return loaded;
}

class MenuProvider : public ::testing::Test {
 protected:
  MenuProvider() {
    ::setenv(stand_in::record_variable, record().c_str(), 1);
    const GType* types = nullptr;
    int count = 0;
    if (extension().list_types != nullptr) extension().list_types(&types, &count);
    if (count == 1) provider_ = g_object_new(types[0], nullptr);
    // A null domain means messages logged without a log domain; warnings that GLib logs under its
    // own domain do not end up in warnings_.
    handler_id_ = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, keep_warning, &warnings_);
  }
  ~MenuProvider() override {
    // Removed before warnings_ is destroyed, since the handler writes to it.
    g_log_remove_handler(nullptr, handler_id_);
    if (provider_ != nullptr) g_object_unref(provider_);
    ::unsetenv(stand_in::record_variable);
  }

  std::string record() const { return (scratch_ / "record").string(); }
  std::string program() const { return extension().program(); }

  /// The provider's items for files at `paths`.
  GList* items_for(const std::vector<std::string>& paths) {
    // Null is GLib's empty list, so no paths means the provider gets a null list. The file objects
    // are released right after the call; the items must therefore keep whatever they need of them.
    // The caller frees the items.
    GList* files = nullptr;
    for (const auto& path : paths)
      files = g_list_append(files, make_file_info(g_file_new_for_path(path.c_str())));
    GList* items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider_), files);
    g_list_free_full(files, g_object_unref);
    return items;
  }

  static std::string property(gpointer item, const char* name) {
    // g_object_get returns a copy of the string, which is freed here. An unset property reads as
    // "(null)", so it can be told from an empty one.
    gchar* value = nullptr;
    g_object_get(item, name, &value, nullptr);
    std::string text = value != nullptr ? value : "(null)";
    g_free(value);
    return text;
  }

  /// The item named `name` in `items`, or null.
  static NautilusMenuItem* item_named(GList* items, const std::string& name) {
    // The item still belongs to the list and is valid only until the list is freed.
    for (GList* entry = items; entry != nullptr; entry = entry->next)
      if (property(entry->data, "name") == name) return NAUTILUS_MENU_ITEM(entry->data);
    return nullptr;
  }

  /// Runs the main loop until the child watch has collected `pid`.
  static bool collected(pid_t pid) {
    // Up to 3000 rounds with a pause of 10 ms each, so it gives up after about 30 seconds.
    for (int i = 0; i < 3000; ++i) {
      siginfo_t info{};
      // WNOWAIT only looks and leaves an ended child to be reaped by the watch; without it this
      // call would do the reaping itself and hide a missing watch. ECHILD then means that the
      // child has been collected.
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
          errno == ECHILD)
        return true;
      // Does not block; it gives the child watch its chance to run.
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(10000);
    }
    return false;
  }

  TemporaryDirectory scratch_;
  gpointer provider_ = nullptr;
  guint handler_id_ = 0;
  std::vector<std::string> warnings_;
};

TEST_F(MenuProvider, ModuleListsOneMenuProvider) {
  const GType* types = nullptr;
  int count = 0;
  ASSERT_NE(extension().list_types, nullptr) << ::dlerror();
  extension().list_types(&types, &count);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(g_type_name(types[0]), "TolvaneMenuProvider");
  EXPECT_TRUE(g_type_is_a(types[0], NAUTILUS_TYPE_MENU_PROVIDER));
  ASSERT_NE(provider_, nullptr);
}

TEST_F(MenuProvider, ItemsCarryTheEntriesLabelsTipsAndNames) {
  GList* items = items_for({"/home/ada/a.txt", "/home/ada/folder"});
  // Two items are required here because the loop below follows `next` twice without testing for
  // null.
  ASSERT_EQ(g_list_length(items), 2u);
  const struct {
    const char* name;
    const char* label;
    const char* tip;
  } expected[] = {
      {"Tolvane::GetALink", "Copy Tolvane link", "Copy Tolvane link"},
      {"Tolvane::SendWithTolvane", "Send with Tolvane", "Send with Tolvane"},
  };
  GList* entry = items;
  // The order counts: link first, then send. The labels come without the '&' that marks the
  // mnemonic in link_text and send_text, and the names are item_name_prefix plus the entry's name,
  // "Tolvane::" and "GetALink" for instance.
  for (const auto& item : expected) {
    EXPECT_EQ(property(entry->data, "name"), item.name);
    EXPECT_EQ(property(entry->data, "label"), item.label);
    EXPECT_EQ(property(entry->data, "tip"), item.tip);
    EXPECT_EQ(property(entry->data, "icon"), "(null)");
    entry = entry->next;
  }
  EXPECT_EQ(extension().can_unload_now(), S_FALSE) << "the items hold their handler";
  nautilus_menu_item_list_free(items);
  // provider_ is still alive at this point, so the provider itself must not keep the module in
  // use; the items alone do.
  EXPECT_EQ(extension().can_unload_now(), S_OK);
}

TEST_F(MenuProvider, ActivatingAnItemStartsTheClientWithEverySelectedPath) {
  const auto paths = awkward_paths();
  std::vector<std::string> absolute;
  // Relative paths are put below /home/ada, so the expected arguments equal the absolute paths
  // that the file objects give.
  for (const auto& path : paths) absolute.push_back(path[0] == '/' ? path : "/home/ada/" + path);
  const struct {
    const char* name;
    const char* option;
  } commands[] = {
      {"Tolvane::SendWithTolvane", "--add"},
      {"Tolvane::GetALink", "--link"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.name);
    GList* items = items_for(absolute);
    NautilusMenuItem* item = item_named(items, command.name);
    ASSERT_NE(item, nullptr);
    nautilus_menu_item_activate(item);
    // Freed before the client has reported, so the started command must not depend on its item any
    // longer.
    nautilus_menu_item_list_free(items);

    const auto seen = stand_in::await(record());
    // Removed so that the next command's wait cannot pick up this command's record.
    boost::filesystem::remove(record());
    expect_started(seen, program(), command.option, absolute);
    EXPECT_TRUE(collected(seen.process)) << "the client was left unreaped";
  }
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(MenuProvider, FilesWithoutALocalPathAreLeftOut) {
  GList* files = nullptr;
  // One file without a local path, one with, and one without any location: only the middle one may
  // reach the client.
  files = g_list_append(files, make_file_info(g_file_new_for_uri("trash:///gone.txt")));
  files = g_list_append(files, make_file_info(g_file_new_for_path("/home/ada/here.txt")));
  files = g_list_append(files, make_file_info(nullptr));
  GList* items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider_), files);
  NautilusMenuItem* send = item_named(items, "Tolvane::SendWithTolvane");
  ASSERT_NE(send, nullptr);
  nautilus_menu_item_activate(send);
  nautilus_menu_item_list_free(items);
  g_list_free_full(files, g_object_unref);
  const auto seen = stand_in::await(record());
  EXPECT_EQ(seen.arguments, (std::vector<std::string>{program(), "--add", "/home/ada/here.txt"}));
  EXPECT_TRUE(collected(seen.process));
}

TEST_F(MenuProvider, NoItemsWithoutALocalFile) {
  // An empty selection, and below it one with nothing local, both give null, which is an empty
  // list and not an error.
  EXPECT_EQ(items_for({}), nullptr);
  GList* remote = g_list_append(nullptr, make_file_info(g_file_new_for_uri("trash:///x")));
  EXPECT_EQ(nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider_), remote),
            nullptr);
  g_list_free_full(remote, g_object_unref);
  // The folder's background menu has no entries of the extension.
  NautilusFileInfo* folder = make_file_info(g_file_new_for_path("/home/ada"));
  EXPECT_EQ(nautilus_menu_provider_get_background_items(NAUTILUS_MENU_PROVIDER(provider_), folder),
            nullptr);
  g_object_unref(folder);
}

TEST_F(MenuProvider, FailedStartIsLoggedAsAWarning) {
  GList* items = items_for({"/home/ada/a"});
  NautilusMenuItem* send = item_named(items, "Tolvane::SendWithTolvane");
  ASSERT_NE(send, nullptr);
  const std::string moved = program() + ".away";
  ASSERT_EQ(std::rename(program().c_str(), moved.c_str()), 0);
  nautilus_menu_item_activate(send);
  // Moved back because the other tests share this install directory.
  std::rename(moved.c_str(), program().c_str());
  nautilus_menu_item_list_free(items);
  // The text is command_failed filled with the verb and the system's message for ENOENT.
  EXPECT_EQ(
      warnings_,
      (std::vector<std::string>{"Tolvane: \"SendWithTolvane\" failed: No such file or directory"}));
}

}  // namespace
