// Alone in its file: the tests link their own definition instead.
#include "vorn-gui-qt/hub/state/web_sign_in_address.hh"

namespace vorn {
namespace detail {

boost::optional<std::string> web_sign_in_address(const std::string& given) {
  if (given.empty()) return boost::none;
  return given;
}

}  // namespace detail
}  // namespace vorn
