// The tests' build of the web sign-in address: the environment variable
// may replace the address (an empty value sends none). Linked into
// vorn_tests in place of the program's definition.
#include "vorn-gui-qt/hub/state/web_sign_in_address.hh"

#include "vimo/core/environment.hh"
#include "vorn-gui-qt/hub/texts.hh"

namespace vorn {
namespace detail {

boost::optional<std::string> web_sign_in_address(const std::string& given) {
  std::string address = vimo::os::getenv(hub_texts::env_web_sign_in_email, given);
  if (address.empty()) return boost::none;
  return address;
}

}  // namespace detail
}  // namespace vorn
