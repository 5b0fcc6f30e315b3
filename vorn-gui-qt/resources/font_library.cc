/*
 * Runs fontconfig's FcInit on a thread that starts with the object; a failed load is only logged.
 */
#include "vorn-gui-qt/resources/font_library.hh"

#include <fontconfig/fontconfig.h>

#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.FontLibrary");

namespace vorn {

FontLibraryWarmUp::FontLibraryWarmUp()
    : thread_([] {
        if (FcInit() != FcTrue)
          VIMO_WARNING("the font library's configuration did not load: texts may lack fonts");
      }) {}

FontLibraryWarmUp::~FontLibraryWarmUp() { wait(); }

void FontLibraryWarmUp::wait() {
  // A joined thread is no longer joinable, and joining it again would throw.
  if (thread_.joinable()) thread_.join();
}

}  // namespace vorn
