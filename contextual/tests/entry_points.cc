// The module through its component-object entry points: the factory, the
// handler's interfaces and menu entries, and when it may be unloaded.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <thread>

#include "contextual/tests/loaded_module.hh"

namespace {

using namespace module_test;

// The base class writes the install file and sets the environment variables before the module
// member is loaded. The module is closed before the base class unsets those variables and the
// scratch folder goes away.
class EntryPoints : public InstallFixture {
 protected:
  /// A new handler's context-menu interface, through a factory that is
  /// released again.
  IContextMenu* make_handler() {
    // This reference ends with the function, so the returned handler alone keeps the module in
    // use. The caller owns one reference and has to release it. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    ComPointer<IClassFactory> factory;
    EXPECT_EQ(module.get_class_object(handler_class, IID_IClassFactory, factory.out()), S_OK);
    void* menu = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, &menu), S_OK);
    return static_cast<IContextMenu*>(menu);
  }

  Module module{VORNMENU_MODULE};
};

// Takes each kind of hold on the module by itself: a factory, a handler without its factory, and a
// server lock without any factory. DllCanUnloadNow has to answer S_FALSE during each and S_OK once
// it is gone.
TEST_F(EntryPoints, FactoriesHandlersAndLocksKeepTheModuleLoaded) {
  EXPECT_EQ(module.can_unload_now(), S_OK);
  ComPointer<IClassFactory> factory;
  ASSERT_EQ(module.get_class_object(handler_class, IID_IClassFactory, factory.out()), S_OK);
  EXPECT_EQ(module.can_unload_now(), S_FALSE);

  void* handler = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, &handler), S_OK);
  // With the factory gone, the S_FALSE that follows can only come from the handler.
  factory.reset();
  EXPECT_EQ(module.can_unload_now(), S_FALSE) << "the handler is alive";
  EXPECT_EQ(static_cast<IContextMenu*>(handler)->Release(), 0u);
  EXPECT_EQ(module.can_unload_now(), S_OK);

  ASSERT_EQ(module.get_class_object(handler_class, IID_IUnknown, factory.out()), S_OK);
  auto* server = static_cast<IClassFactory*>(static_cast<IUnknown*>(factory.get()));
  EXPECT_EQ(server->LockServer(true), S_OK);
  factory.reset();
  EXPECT_EQ(module.can_unload_now(), S_FALSE) << "a server lock is held";
  // The lock outlives the factory that took it; a new one gives it back.
  ASSERT_EQ(module.get_class_object(handler_class, IID_IClassFactory, factory.out()), S_OK);
  EXPECT_EQ(factory->LockServer(false), S_OK);
  factory.reset();
  EXPECT_EQ(module.can_unload_now(), S_OK);
}

TEST_F(EntryPoints, RefusedRequestsLeaveNothingAlive) {
  // Equal to handler_class except for the last byte, 0x39 instead of 0x38, so a comparison that
  // stops before the end of the identifier would accept it.
  constexpr CLSID other = {
      0x6A1F3C52, 0x9D07, 0x4B8E, {0xA5, 0xC4, 0x2E, 0x91, 0xB7, 0xD4, 0xF0, 0x39}};
  // A non-null start value makes the later null check meaningful: a refusal has to clear the
  // caller's pointer, not just leave it alone.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(module.get_class_object(other, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(module.get_class_object(handler_class, IID_IClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(module.get_class_object(handler_class, IID_IContextMenu, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(module.can_unload_now(), S_OK);

  ComPointer<IClassFactory> factory;
  ASSERT_EQ(module.get_class_object(handler_class, IID_IClassFactory, factory.out()), S_OK);
  // Each row breaks one rule of CreateInstance: an outer object, which asks for aggregation, then
  // no place for the result, then an interface the handler lacks. The factory serves as the outer
  // object only because some non-null IUnknown is needed.
  struct {
    IUnknown* outer;
    const IID& riid;
    void** ppv;
    HRESULT expected;
  } requests[] = {
      {factory.get(), IID_IContextMenu, &out, CLASS_E_NOAGGREGATION},
      {nullptr, IID_IContextMenu, nullptr, E_POINTER},
      {nullptr, IID_IClassFactory, &out, E_NOINTERFACE},
  };
  for (const auto& request : requests) {
    out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(request.outer, request.riid, request.ppv), request.expected);
  }
  // The pointer is set to 0x1 again before every request, so this looks at the last one, the
  // refusal with E_NOINTERFACE.
  EXPECT_EQ(out, nullptr);
  void* unknown = nullptr;
  EXPECT_EQ(factory->QueryInterface(IID_IContextMenu, &unknown), E_NOINTERFACE);
  EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  // After this release nothing may be left, so a refused request that leaked a half-made handler
  // would show as S_FALSE on the next line.
  factory.reset();
  EXPECT_EQ(module.can_unload_now(), S_OK);
  EXPECT_EQ(module.register_server(), S_OK);
  EXPECT_EQ(module.unregister_server(), S_OK);
}

TEST_F(EntryPoints, HandlerOffersBothInterfacesOfOneObject) {
  IContextMenu* menu = make_handler();
  void* init = nullptr;
  void* unknown = nullptr;
  void* none = reinterpret_cast<void*>(0x1);
  ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, &init), S_OK);
  ASSERT_EQ(static_cast<IShellExtInit*>(init)->QueryInterface(IID_IUnknown, &unknown), S_OK);
  // Component-object identity: asking any interface of an object for IUnknown gives the same
  // address. Here the question goes through IShellExtInit and the answer has to equal the
  // context-menu pointer.
  EXPECT_EQ(unknown, static_cast<void*>(menu));
  EXPECT_EQ(menu->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(menu->QueryInterface(IID_IContextMenu, nullptr), E_POINTER);
  // Creation gives 1, the query for IShellExtInit 2, the query for IUnknown 3 and this call 4. The
  // two refused queries in between must not count.
  EXPECT_EQ(menu->AddRef(), 4u);
  // Both interfaces share one count, so a release through this one lowers what the menu pointer
  // reports next: 3, 2, 1, 0.
  EXPECT_EQ(static_cast<IShellExtInit*>(init)->Release(), 3u);
  EXPECT_EQ(menu->Release(), 2u);
  EXPECT_EQ(menu->Release(), 1u);
  EXPECT_EQ(module.can_unload_now(), S_FALSE);
  EXPECT_EQ(menu->Release(), 0u);
  EXPECT_EQ(module.can_unload_now(), S_OK);
}

TEST_F(EntryPoints, MenuShowsBothEntriesAndASeparatorBelowThem) {
  IContextMenu* menu = make_handler();
  RecordingMenu recorded;
  // Insertion starts at position 3, and the identifiers 100 to 101 leave room for exactly two
  // commands. The separator therefore has to do without an identifier.
  const HRESULT result = menu->QueryContextMenu(&recorded, 3, 100, 101, CMF_NORMAL);
  EXPECT_TRUE(succeeded(result));
  // The code of a successful result is the largest identifier offset used plus one, 101 - 100 + 1
  // = 2. It does not count the separator, although three entries were inserted.
  EXPECT_EQ(hresult_code(result), 2u);
  ASSERT_EQ(recorded.entries.size(), 3u);
  const auto& link = recorded.entries[0];
  const auto& send = recorded.entries[1];
  const auto& separator = recorded.entries[2];
  EXPECT_EQ(link.position, 3u);
  EXPECT_EQ(link.text, "&Copy Tolvane link");
  EXPECT_EQ(link.info.id, 100u);
  EXPECT_EQ(send.position, 4u);
  EXPECT_EQ(send.text, "&Send with Tolvane");
  EXPECT_EQ(send.info.id, 101u);
  for (const auto* entry : {&link, &send}) {
    EXPECT_EQ(entry->info.mask, MIIM_FTYPE | MIIM_BITMAP | MIIM_STRING | MIIM_ID | MIIM_STATE);
    EXPECT_EQ(entry->info.type, MFT_STRING);
    EXPECT_EQ(entry->info.state, MFS_ENABLED);
  }
  ASSERT_NE(link.info.bitmap, nullptr);
  EXPECT_EQ(link.info.bitmap, send.info.bitmap);
  EXPECT_EQ(link.info.bitmap->width, 16);
  EXPECT_EQ(separator.position, 5u);
  EXPECT_EQ(separator.info.mask, MIIM_TYPE);
  EXPECT_EQ(separator.info.type, MFT_SEPARATOR);
  menu->Release();
}

TEST_F(EntryPoints, MenuKindDecidesWhetherEntriesAreAdded) {
  // The flags that say what kind of menu is being built, and the entries expected for them.
  // CMF_DEFAULTONLY gives none even together with CMF_EXPLORE, whereas 0x8 gives none alone but
  // three with CMF_EXPLORE.
  const struct {
    unsigned flags;
    std::size_t entries;
  } kinds[] = {
      {CMF_NORMAL, 3},
      {CMF_DEFAULTONLY, 0},
      {CMF_DEFAULTONLY | CMF_EXPLORE, 0},
      {CMF_VERBSONLY, 3},
      {CMF_EXPLORE, 3},
      {0x8, 0},
      {0x8 | CMF_EXPLORE, 3},
      {0x10, 3},
  };
  IContextMenu* menu = make_handler();
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.flags);
    RecordingMenu recorded;
    const HRESULT result = menu->QueryContextMenu(&recorded, 0, 1, 2, kind.flags);
    EXPECT_TRUE(succeeded(result));
    EXPECT_EQ(recorded.entries.size(), kind.entries);
    // Adding nothing is still a success, with code 0, so the caller can go on numbering from the
    // same identifier.
    EXPECT_EQ(hresult_code(result), kind.entries == 0 ? 0u : 2u);
  }
  menu->Release();
}

TEST_F(EntryPoints, RefusedInsertionEndsTheMenuWithTheSystemError) {
  IContextMenu* menu = make_handler();
  // Refuses when one entry is already held, so the link entry goes in and the send entry fails
  // with ENOMEM.
  RecordingMenu recorded(1, ENOMEM);
  EXPECT_EQ(menu->QueryContextMenu(&recorded, 0, 1, 2, CMF_NORMAL),
            hresult_from_system_error(ENOMEM));
  // The entry inserted before the failure stays, and neither the refused one nor a separator
  // follows it.
  ASSERT_EQ(recorded.entries.size(), 1u);
  EXPECT_EQ(recorded.entries[0].text, "&Copy Tolvane link");
  menu->Release();
}

TEST_F(EntryPoints, CommandTableAnswersVerbsHelpTextsAndValidation) {
  IContextMenu* menu = make_handler();
  // The room counts characters with the terminator. "SendWithTolvane" has 15, so room 16 holds it
  // whole, while room 15 leaves the first 14 and reports the cut. Wide text counts wide
  // characters: room 5 holds "Copy". Offsets from 2 up name no command, which is E_FAIL for a text
  // but S_FALSE for a validation.
  const struct {
    std::uintptr_t offset;
    unsigned type;
    int room;
    HRESULT result;
    std::string narrow;
    std::wstring wide;
  } rows[] = {
      {0, GCS_VERBA, 64, S_OK, "GetALink", L""},
      {1, GCS_VERBA, 64, S_OK, "SendWithTolvane", L""},
      {0, GCS_HELPTEXTA, 64, S_OK, "Copy Tolvane link", L""},
      {1, GCS_HELPTEXTA, 64, S_OK, "Send with Tolvane", L""},
      {0, GCS_VERBW, 64, S_OK, "", L"GetALink"},
      {1, GCS_VERBW, 64, S_OK, "", L"SendWithTolvane"},
      {0, GCS_HELPTEXTW, 64, S_OK, "", L"Copy Tolvane link"},
      {1, GCS_HELPTEXTW, 64, S_OK, "", L"Send with Tolvane"},
      {0, GCS_HELPTEXTW, 5, STRSAFE_E_INSUFFICIENT_BUFFER, "", L"Copy"},
      {1, GCS_VERBA, 16, S_OK, "SendWithTolvane", L""},
      {1, GCS_VERBA, 15, STRSAFE_E_INSUFFICIENT_BUFFER, "SendWithTolvan", L""},
      {0, GCS_VERBA, 1, STRSAFE_E_INSUFFICIENT_BUFFER, "", L""},
      {0, GCS_VERBA, 0, E_INVALIDARG, "", L""},
      {0, GCS_VERBA, -3, E_INVALIDARG, "", L""},
      {0, 3, 64, E_INVALIDARG, "", L""},
      {2, GCS_VERBA, 64, E_FAIL, "", L""},
      {~std::uintptr_t(0), GCS_HELPTEXTW, 64, E_FAIL, "", L""},
      {0, GCS_VALIDATEA, 0, S_OK, "", L""},
      {1, GCS_VALIDATEA, 0, S_OK, "", L""},
      {2, GCS_VALIDATEA, 0, S_FALSE, "", L""},
      {1, GCS_VALIDATEW, 0, S_OK, "", L""},
      {7, GCS_VALIDATEW, 0, S_FALSE, "", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "offset " << row.offset << " type " << row.type << " room " << row.room);
    // An array of wchar_t is large enough and suitably aligned for both kinds of text. The '#'
    // filling makes a missing terminator or an untouched buffer show up in the comparison.
    wchar_t buffer[64];
    std::wmemset(buffer, L'#', 64);
    char* name = reinterpret_cast<char*>(buffer);
    EXPECT_EQ(menu->GetCommandString(row.offset, row.type, nullptr, name, row.room), row.result);
    const bool wide = row.type == GCS_VERBW || row.type == GCS_HELPTEXTW;
    const bool validation = row.type == GCS_VALIDATEA || row.type == GCS_VALIDATEW;
    // The text is compared after a cut as well as after success, because a cut text still has to
    // be terminated. For validations and other refusals only the result counts.
    if (!validation && (row.result == S_OK || row.result == STRSAFE_E_INSUFFICIENT_BUFFER)) {
      if (wide)
        EXPECT_EQ(std::wstring(buffer), row.wide);
      else
        EXPECT_EQ(std::string(name), row.narrow);
    }
  }
  menu->Release();
}

TEST_F(EntryPoints, SelectionMustHoldAPath) {
  IContextMenu* menu = make_handler();
  void* init = nullptr;
  ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, &init), S_OK);
  auto* handler = static_cast<IShellExtInit*>(init);
  // This one holds a usable path but reports E_FAIL, so the reported result has to win over the
  // paths delivered with it.
  Selection offers_none({"/a"}, E_FAIL);
  Selection empty({});
  Selection only_empty_paths({"", ""});
  // Empty paths are passed over: one real path after an empty one is enough, while a selection of
  // nothing but empty paths is refused.
  Selection good({"", "/home/ada/a"});
  EXPECT_EQ(handler->Initialize(nullptr), E_INVALIDARG);
  EXPECT_EQ(handler->Initialize(&offers_none), E_FAIL);
  EXPECT_EQ(handler->Initialize(&empty), E_FAIL);
  EXPECT_EQ(handler->Initialize(&only_empty_paths), E_FAIL);
  EXPECT_EQ(handler->Initialize(&good), S_OK);
  handler->Release();
  menu->Release();
}

TEST_F(EntryPoints, WithoutAnInstallDirectoryTheMenuStaysEmptyAndCommandsFail) {
  // The tests' module reads its file at the first lookup after each load.
  module.close();
  // An empty file, a relative directory, and a path of 601 bytes, which is over the 512 that the
  // reader accepts.
  const std::string contents[] = {"", "relative/dir\n", "/" + std::string(600, 'd') + "\n"};
  for (const auto& content : contents) {
    SCOPED_TRACE(content.substr(0, 20));
    write_install_file(content);
    module.open();
    // The handler's code lies inside the module, so each round has to release it before closing
    // the module.
    IContextMenu* menu = make_handler();
    RecordingMenu recorded;
    EXPECT_EQ(menu->QueryContextMenu(&recorded, 0, 1, 2, CMF_NORMAL), E_FAIL);
    EXPECT_TRUE(recorded.entries.empty());
    CommandInfo info;
    info.verb = "SendWithTolvane";
    EXPECT_EQ(menu->InvokeCommand(&info), E_FAIL);
    menu->Release();
    module.close();
  }
  ::unsetenv(install_file_variable);
  module.open();
  IContextMenu* menu = make_handler();
  RecordingMenu recorded;
  EXPECT_EQ(menu->QueryContextMenu(&recorded, 0, 1, 2, CMF_NORMAL), E_FAIL);
  menu->Release();
}

TEST_F(EntryPoints, AnInstallFileThatIsALinkOrNamesAnotherUsersFolderLeavesTheMenuOff) {
  module.close();
  // The link's target has good content and mode, which leaves the link itself as the only ground
  // for refusal.
  const std::string real = (scratch / "real-install-dir").string();
  write_file(real, install_directory().string() + "\n");
  ::chmod(real.c_str(), 0644);
  boost::filesystem::remove(install_file());
  boost::filesystem::create_symlink(real, install_file());
  struct Case {
    const char* what;
    std::function<bool()> make;  // false: cannot be made here
    std::string reason;
  };
  const Case cases[] = {
      {"a link", [] { return true; }, "is a symbolic link"},
      {"another user's folder",
       [&] {
         // Removes the link left from the first case. Writing without this would go through it
         // into the real file, and the case would be refused for the link instead of the owner.
         boost::filesystem::remove(install_file());
         write_install_file(install_directory().string() + "\n");
         return ::geteuid() == 0 && ::chown(install_directory().c_str(), 65534, 65534) == 0;
       },
       "belongs neither to root nor to user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.make()) {
      std::printf("skipped \"%s\": giving a folder to another user needs root\n", c.what);
      continue;
    }
    ::testing::internal::CaptureStderr();
    // The capture is already running at this point, so a message counts whether it is written
    // during loading or at the first lookup.
    module.open();
    IContextMenu* menu = make_handler();
    RecordingMenu recorded;
    EXPECT_EQ(menu->QueryContextMenu(&recorded, 0, 1, 2, CMF_NORMAL), E_FAIL);
    EXPECT_TRUE(recorded.entries.empty());
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The user gets an empty menu without an explanation, so standard error has to say both that
    // the entries are off and why.
    EXPECT_NE(said.find("menu entries are off"), std::string::npos) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    menu->Release();
    module.close();
  }
  ::chown(install_directory().c_str(), 0, 0);
  module.open();
}

TEST_F(EntryPoints, UnloadedModuleReadsTheInstallDirectoryAnewWhenLoadedAgain) {
  module.close();
  boost::filesystem::remove(install_file());
  module.open();
  IContextMenu* menu = make_handler();
  RecordingMenu before;
  EXPECT_EQ(menu->QueryContextMenu(&before, 0, 1, 2, CMF_NORMAL), E_FAIL);
  // Written after the first lookup: not seen while the module stays loaded.
  write_install_file(install_directory().string() + "\n");
  // A failed lookup is remembered just as a good one would be, so the file that now exists changes
  // nothing until the module is loaded afresh.
  EXPECT_EQ(menu->QueryContextMenu(&before, 0, 1, 2, CMF_NORMAL), E_FAIL);
  EXPECT_TRUE(before.entries.empty());
  menu->Release();
  ASSERT_EQ(module.can_unload_now(), S_OK);
  module.close();
  // A module that stays mapped keeps its static data, and with it the remembered failure, so the
  // second half of the test relies on this.
  EXPECT_FALSE(module.resident()) << "something keeps the module loaded";

  module.open();
  menu = make_handler();
  RecordingMenu after;
  EXPECT_EQ(menu->QueryContextMenu(&after, 0, 1, 2, CMF_NORMAL), 2);
  EXPECT_EQ(after.entries.size(), 3u);
  menu->Release();
}

TEST_F(EntryPoints, HandlersAskingFirstOnManyThreadsAllFindTheDirectory) {
  std::vector<IContextMenu*> menus;
  // Creating the handlers does not need the directory, so the first lookup is left to the threads,
  // which may all reach it at once.
  for (int i = 0; i < 8; ++i) menus.push_back(make_handler());
  std::vector<HRESULT> results(menus.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < menus.size(); ++i)
    threads.emplace_back([&, i] {
      RecordingMenu recorded;
      // Each thread writes only its own element of a vector that no longer grows, so no lock is
      // needed. The results are read after the joins.
      results[i] = menus[i]->QueryContextMenu(&recorded, 0, 1, 2, CMF_NORMAL);
    });
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < menus.size(); ++i) {
    EXPECT_EQ(results[i], 2) << "thread " << i;
    menus[i]->Release();
  }
}

}  // namespace
