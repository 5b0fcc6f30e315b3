// Running the entries: the client is started with its option and every
// selected path, byte for byte, inheriting nothing.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "contextual/tests/loaded_module.hh"

namespace {

using namespace module_test;

class Commands : public InstallFixture {
 protected:
  Commands() {
    ComPointer<IClassFactory> factory;
    module.get_class_object(handler_class, IID_IClassFactory, factory.out());
    void* init = nullptr;
    factory->CreateInstance(nullptr, IID_IShellExtInit, &init);
    init_ = static_cast<IShellExtInit*>(init);
    void* menu = nullptr;
    init_->QueryInterface(IID_IContextMenu, &menu);
    menu_ = static_cast<IContextMenu*>(menu);
  }
  ~Commands() override {
    if (menu_ != nullptr) menu_->Release();
    if (init_ != nullptr) init_->Release();
  }

  void select(const std::vector<std::string>& paths) {
    Selection selection(paths);
    ASSERT_EQ(init_->Initialize(&selection), S_OK);
  }

  /// Runs `info` and collects the started client; the client's record.
  stand_in::Record run(CommandInfoEx& info, HRESULT expected = S_OK) {
    info.mask |= CMIC_MASK_CALLER_COLLECTS;
    EXPECT_EQ(menu_->InvokeCommand(&info), expected);
    if (info.started_process <= 0) return {};
    int status = -1;
    EXPECT_EQ(::waitpid(info.started_process, &status, 0), info.started_process);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto record = stand_in::await(this->record());
    boost::filesystem::remove(this->record());
    return record;
  }

  Module module{VORNMENU_MODULE};
  IShellExtInit* init_ = nullptr;
  IContextMenu* menu_ = nullptr;
};

TEST_F(Commands, EachWayOfNamingAnEntryStartsTheClientWithEveryPathWhole) {
  const auto paths = awkward_paths();
  struct Way {
    const char* what;
    std::uint32_t mask;
    const char* verb;
    const wchar_t* verb_wide;
    const char* option;
  } ways[] = {
      {"verb", 0, "GetALink", nullptr, "--link"},
      {"verb", 0, "SendWithTolvane", nullptr, "--add"},
      {"wide verb", CMIC_MASK_UNICODE, nullptr, L"GetALink", "--link"},
      {"wide verb", CMIC_MASK_UNICODE, "ignored", L"SendWithTolvane", "--add"},
      {"offset", 0, integer_verb(0), nullptr, "--link"},
      {"offset", 0, integer_verb(1), nullptr, "--add"},
      {"wide offset", CMIC_MASK_UNICODE, "GetALink", integer_verb_wide(1), "--add"},
  };
  // A descriptor the file manager might hold open without close-on-exec.
  const int loose = ::open("/dev/zero", O_RDONLY);
  ASSERT_GE(loose, 3);
  for (const auto& way : ways) {
    SCOPED_TRACE(testing::Message() << way.what << " " << way.option);
    select(paths);
    CommandInfoEx info;
    info.mask = way.mask;
    info.verb = way.verb;
    info.verb_wide = way.verb_wide;
    expect_started(run(info), program(), way.option, paths);
  }
  ::close(loose);
}

TEST_F(Commands, AVerbThatNamesNoEntryStartsNothingAndFails) {
  struct Verb {
    const char* what;
    std::uint32_t mask;
    const char* verb;
    const wchar_t* verb_wide;
  } verbs[] = {
      {"lower case", 0, "getalink", nullptr},
      {"lower case wide", CMIC_MASK_UNICODE, nullptr, L"sendwithtolvane"},
      {"a help text", 0, "Send with Tolvane", nullptr},
      {"empty", 0, "", nullptr},
      {"offset of no entry", 0, integer_verb(2), nullptr},
      {"offset past the entries", 0, integer_verb(7), nullptr},
      {"wide offset past the entries", CMIC_MASK_UNICODE, nullptr, integer_verb_wide(300)},
  };
  select({"/home/ada/kept"});
  for (const auto& verb : verbs) {
    SCOPED_TRACE(verb.what);
    CommandInfoEx info;
    info.mask = verb.mask;
    info.verb = verb.verb;
    info.verb_wide = verb.verb_wide;
    run(info, E_FAIL);
    EXPECT_EQ(info.started_process, 0);
  }
  // The selection is still there for a command that does run.
  CommandInfoEx info;
  info.verb = "SendWithTolvane";
  const auto seen = run(info);
  EXPECT_EQ(seen.arguments, (std::vector<std::string>{program(), "--add", "/home/ada/kept"}));
}

TEST_F(Commands, ShortStructureIgnoresTheWideVerb) {
  select({"/home/ada/a"});
  CommandInfo info;
  info.mask = CMIC_MASK_UNICODE;
  info.verb = "bogus";
  EXPECT_EQ(menu_->InvokeCommand(&info), E_FAIL);
  EXPECT_EQ(menu_->InvokeCommand(nullptr), E_INVALIDARG);
}

TEST_F(Commands, CommandWithoutANewSelectionSendsTheOptionAlone) {
  select({"/home/ada/a", "/home/ada/b", "/home/ada/c"});
  CommandInfoEx first;
  first.verb = "GetALink";
  EXPECT_EQ(run(first).arguments.size(), 5u);
  CommandInfoEx second;
  second.verb = "SendWithTolvane";
  EXPECT_EQ(run(second).arguments, (std::vector<std::string>{program(), "--add"}));
}

TEST_F(Commands, ClientThatCannotStartFailsWithTheSystemErrorAndKeepsTheSelection) {
  boost::filesystem::remove(install_directory() / "Tolvane");
  select({"/home/ada/a"});
  CommandInfoEx info;
  info.verb = "SendWithTolvane";
  run(info, hresult_from_system_error(ENOENT));
  EXPECT_EQ(info.started_process, 0);

  write_file(install_directory() / "Tolvane", "not a program\n");
  ::chmod((install_directory() / "Tolvane").string().c_str(), 0644);
  run(info, hresult_from_system_error(EACCES));

  boost::filesystem::remove(install_directory() / "Tolvane");
  install_stand_in(install_directory() / "Tolvane");
  EXPECT_EQ(run(info).arguments, (std::vector<std::string>{program(), "--add", "/home/ada/a"}));
}

TEST_F(Commands, PathLongerThanTheSystemPassesFailsInsteadOfBeingCut) {
  // Longer than any one argument the kernel passes to a program (128 KiB).
  select({"/home/ada/a", "/" + std::string(200000, 'x')});
  CommandInfoEx info;
  info.verb = "GetALink";
  run(info, hresult_from_system_error(E2BIG));
  EXPECT_EQ(info.started_process, 0);
}

TEST_F(Commands, ClientRunsOnWhenTheHandlerIsGone) {
  const std::string gate = (scratch / "go").string();
  ::setenv(stand_in::gate_variable, gate.c_str(), 1);
  select({"/home/ada/a"});
  CommandInfoEx info;
  info.mask = CMIC_MASK_CALLER_COLLECTS;
  info.verb = "SendWithTolvane";
  ASSERT_EQ(menu_->InvokeCommand(&info), S_OK);
  ::unsetenv(stand_in::gate_variable);
  init_->Release();
  init_ = nullptr;
  menu_->Release();
  menu_ = nullptr;
  EXPECT_EQ(module.can_unload_now(), S_OK);
  int status = 0;
  EXPECT_EQ(::waitpid(info.started_process, &status, WNOHANG), 0) << "the client ended";
  write_file(gate, "");
  ASSERT_EQ(::waitpid(info.started_process, &status, 0), info.started_process);
  EXPECT_EQ(stand_in::await(record()).arguments.size(), 3u);
}

}  // namespace
