#include "http/objectstore/escape.hh"

#include "http/request/utility.hh"

namespace objectstore {

std::string canonical_path(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  std::string::size_type begin = 0;
  while (true) {
    auto const slash = path.find('/', begin);
    out += http::escape(path.substr(begin, slash - begin));
    if (slash == std::string::npos) return out;
    out += '/';
    begin = slash + 1;
  }
}

}  // namespace objectstore
