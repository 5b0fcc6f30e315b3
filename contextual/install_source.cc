// The install-directory file this module reads. The extension reads only
// the fixed root-owned file; the module built for the tests (with
// VORNMENU_TESTING_SOURCE, the name of an environment variable) reads the
// file that variable names, owned by the user running the tests, so that
// each test can give the module its own.

#include <unistd.h>

#include <cstdlib>

#include "contextual/install_directory.hh"
#include "contextual/texts.hh"

namespace vorn {
namespace contextual {

InstallSource install_source() {
#ifdef VORNMENU_TESTING_SOURCE
  const char* file = std::getenv(VORNMENU_TESTING_SOURCE);
  return {file != nullptr ? file : "", ::geteuid()};
#else
  return {texts::install_file, 0};
#endif
}

}  // namespace contextual
}  // namespace vorn
