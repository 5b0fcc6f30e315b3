// The global-shortcut layer over its null backend and over a backend that
// records what the shortcut asks of the desktop.
#include "vorn-gui-qt/platform/global_shortcut.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vorn::GlobalShortcut;
using vorn::GlobalShortcutBackend;

QKeySequence keys(const char* text) {
  return QKeySequence(QString::fromLatin1(text), QKeySequence::PortableText);
}

// A desktop that takes every combination except the ones it holds for
// itself, and writes down each grab and release.
class RecordingBackend : public GlobalShortcutBackend {
 public:
  explicit RecordingBackend(std::vector<std::string>& log) : log_(log) {}
  bool grab(const QKeySequence& sequence) override {
    std::string text = sequence.toString(QKeySequence::PortableText).toStdString();
    log_.push_back("grab " + text);
    return !sequence.isEmpty() && text != "Ctrl+Alt+Del";
  }
  void release() override { log_.push_back("release"); }
  void press() { activate(); }

 private:
  std::vector<std::string>& log_;
};

TEST(GlobalShortcut, TheNullBackendTakesNothing) {
  GlobalShortcut shortcut(std::make_unique<vorn::NullShortcutBackend>(), nullptr);
  EXPECT_FALSE(shortcut.set_key_sequence(keys("Meta+Shift+S")));
  EXPECT_FALSE(shortcut.is_grabbed());
  EXPECT_EQ(keys("Meta+Shift+S"), shortcut.key_sequence()) << "remembered all the same";
  shortcut.set_enabled(false);
  shortcut.set_enabled(true);
  EXPECT_FALSE(shortcut.is_grabbed());
}

TEST(GlobalShortcut, OffscreenGivesTheNullBackend) {
  GlobalShortcut shortcut;
  EXPECT_FALSE(shortcut.set_key_sequence(keys("Meta+Shift+F")));
}

TEST(GlobalShortcut, DisablingReleasesTheKeysAndEnablingGrabsThemAgain) {
  std::vector<std::string> log;
  auto backend = std::make_unique<RecordingBackend>(log);
  RecordingBackend* desktop = backend.get();
  int activations = 0;
  {
    GlobalShortcut shortcut(std::move(backend), nullptr);
    QObject::connect(&shortcut, &GlobalShortcut::activated, [&] { ++activations; });
    EXPECT_TRUE(shortcut.set_key_sequence(keys("Meta+Shift+S")));
    desktop->press();
    EXPECT_EQ(1, activations);

    shortcut.set_enabled(false);
    desktop->press();
    EXPECT_EQ(1, activations) << "a disabled shortcut stays silent";
    // While disabled a new combination is only tried: the keys stay free.
    EXPECT_TRUE(shortcut.set_key_sequence(keys("Meta+Shift+X")));
    EXPECT_FALSE(shortcut.is_grabbed());
    EXPECT_FALSE(shortcut.set_key_sequence(keys("Ctrl+Alt+Del")));

    shortcut.set_enabled(true);
    EXPECT_FALSE(shortcut.is_grabbed()) << "the desktop keeps that one";
    EXPECT_TRUE(shortcut.set_key_sequence(keys("Meta+Shift+X")));
    desktop->press();
    EXPECT_EQ(2, activations);
  }
  const std::vector<std::string> expected{
      "grab Meta+Shift+S", "release",           "grab Meta+Shift+X", "release",
      "grab Ctrl+Alt+Del", "grab Ctrl+Alt+Del", "grab Meta+Shift+X", "release"};
  EXPECT_EQ(expected, log);
}

}  // namespace
