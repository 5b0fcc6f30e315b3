#pragma once
// Reading the font library's configuration beside the start's other work.
#include <thread>

namespace vorn {

/// FontLibraryWarmUp reads the font library's configuration and its caches
/// of the system's fonts (fontconfig's own start, a few milliseconds that
/// the first registered font or the first text pays) on a thread of its
/// own, so that it overlaps the steps before the fonts are registered.
/// The library guards its configuration itself: a font used meanwhile
/// reads it in its own thread, never twice into one.
///
///     FontLibraryWarmUp warm_up;   // before the QApplication is made
///     ...
///     warm_up.wait();              // before the first font is registered
class FontLibraryWarmUp {
 public:
  FontLibraryWarmUp();
  /// Waits for the thread.
  ~FontLibraryWarmUp();
  FontLibraryWarmUp(const FontLibraryWarmUp&) = delete;
  FontLibraryWarmUp& operator=(const FontLibraryWarmUp&) = delete;

  /// Waits until the configuration is read (at once after the first call).
  void wait();

 private:
  std::thread thread_;
};

}  // namespace vorn
