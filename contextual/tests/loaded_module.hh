#pragma once
// The built module, loaded with dlopen for one test, with an install
// directory of the test's own that holds the stand-in client as "Tolvane".

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contextual/exports.hh"
#include "contextual/platform/shell.hh"
#include "mini_vimo_32/tests/record.hh"
#include "vimo/tests/temporary_directory.hh"

namespace module_test {

using namespace vorn::contextual::platform;

/// The variable the tests' module takes its install-directory file from.
constexpr const char* install_file_variable = "TOLVANE_MENU_TEST_INSTALL_FILE";

/// The handler's class.
constexpr CLSID handler_class = {
    0x6A1F3C52, 0x9D07, 0x4B8E, {0xA5, 0xC4, 0x2E, 0x91, 0xB7, 0xD4, 0xF0, 0x38}};

/// Module is one dlopen of a module and its exported entry points.
class Module {
 public:
  explicit Module(const std::string& path) : path_(path) { open(); }
  ~Module() { close(); }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  void open() {
    handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    get_class_object = symbol<decltype(&DllGetClassObject)>("DllGetClassObject");
    can_unload_now = symbol<decltype(&DllCanUnloadNow)>("DllCanUnloadNow");
    register_server = symbol<decltype(&DllRegisterServer)>("DllRegisterServer");
    unregister_server = symbol<decltype(&DllUnregisterServer)>("DllUnregisterServer");
  }

  void close() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
  }

  /// Whether the module is still mapped into the process.
  bool resident() const {
    void* again = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (again != nullptr) ::dlclose(again);
    return again != nullptr;
  }

  template <class Function>
  Function symbol(const char* name) const {
    return reinterpret_cast<Function>(::dlsym(handle_, name));
  }

  decltype(&DllGetClassObject) get_class_object = nullptr;
  decltype(&DllCanUnloadNow) can_unload_now = nullptr;
  decltype(&DllRegisterServer) register_server = nullptr;
  decltype(&DllUnregisterServer) unregister_server = nullptr;

 private:
  std::string path_;
  void* handle_ = nullptr;
};

/// Puts a copy of the stand-in client at `at`: the extension runs no
/// program it reaches through a link.
inline void install_stand_in(const boost::filesystem::path& at) {
  boost::filesystem::copy_file(STAND_IN_CLIENT, at);
  ::chmod(at.string().c_str(), 0755);
}

/// The test's install directory: "Tolvane" in it is the stand-in client,
/// which records into `record`.
class InstallFixture : public ::testing::Test {
 protected:
  InstallFixture() {
    boost::filesystem::create_directories(install_directory());
    install_stand_in(install_directory() / "Tolvane");
    write_install_file(install_directory().string() + "\n");
    ::setenv(install_file_variable, install_file().c_str(), 1);
    ::setenv(stand_in::record_variable, record().c_str(), 1);
  }
  ~InstallFixture() override {
    ::unsetenv(install_file_variable);
    ::unsetenv(stand_in::record_variable);
  }

  boost::filesystem::path install_directory() const { return scratch / "opt tolvane"; }
  std::string install_file() const { return (scratch / "install-dir").string(); }
  std::string record() const { return (scratch / "record").string(); }
  std::string program() const { return (install_directory() / "Tolvane").string(); }

  void write_install_file(const std::string& content) {
    write_file(install_file(), content);
    ::chmod(install_file().c_str(), 0644);
  }

  TemporaryDirectory scratch;
};

/// A selection the test hands the handler.
class Selection final : public DataObject {
 public:
  explicit Selection(std::vector<std::string> paths, HRESULT result = S_OK)
      : paths_(std::move(paths)), result_(result) {}
  HRESULT get_file_drop(FileDrop& drop) override {
    drop.paths = paths_;
    return result_;
  }

 private:
  std::vector<std::string> paths_;
  HRESULT result_;
};

/// A menu that keeps what is inserted into it, and can refuse the nth
/// insertion.
class RecordingMenu final : public Menu {
 public:
  struct Entry {
    unsigned position;
    MenuItemInfo info;
    std::string text;
  };
  explicit RecordingMenu(int refuse_at = -1, int error = 0)
      : refuse_at_(refuse_at), error_(error) {}
  int insert_item(unsigned position, const MenuItemInfo& item) override {
    if (static_cast<int>(entries.size()) == refuse_at_) return error_;
    entries.push_back({position, item, item.text != nullptr ? item.text : ""});
    return 0;
  }
  std::vector<Entry> entries;

 private:
  int refuse_at_;
  int error_;
};

/// The paths a person can give that a start through a shell would mangle.
inline std::vector<std::string> awkward_paths() {
  return {
      "/home/ada/two words.txt",
      "/home/ada/\"double\" and 'single' quotes",
      "/home/ada/line\nbreak and\ttab",
      "-rf",
      "--link",
      "/home/ada/\xff\xfe not UTF-8 \xc3(",
      "/home/ada/" + std::string(3990, 'x'),
      "/home/ada/ends with a backslash\\",
      "/home/ada/$(id) `id` ; | > *",
      "/home/ada/\xe4\xb8\xad\xe6\x96\x87",
  };
}

/// Checks that the client was started as `program option paths...`, each
/// argument whole, in a session of its own, with nothing open but the null
/// device on its standard streams.
inline void expect_started(const stand_in::Record& seen, const std::string& program,
                           const std::string& option, const std::vector<std::string>& paths) {
  ASSERT_EQ(seen.arguments.size(), paths.size() + 2);
  EXPECT_EQ(seen.arguments[0], program);
  EXPECT_EQ(seen.arguments[1], option);
  for (std::size_t i = 0; i < paths.size(); ++i)
    EXPECT_EQ(seen.arguments[i + 2], paths[i]) << "path " << i;
  const std::map<int, std::string> only_null = {
      {0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};
  EXPECT_EQ(seen.descriptors, only_null);
  EXPECT_TRUE(seen.session_leader);
}

}  // namespace module_test
