#include "vimo/ids/version.hh"

namespace vimo {

void Version::print(std::ostream& out) const {
  out << unsigned{major} << '.' << unsigned{minor} << '.' << unsigned{third};
}

}  // namespace vimo
