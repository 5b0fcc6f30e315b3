#include "vimo/fs/detail/system_error.hh"

#include <boost/filesystem/exception.hpp>
#include <boost/system/error_code.hpp>

namespace vimo {
namespace fs {
namespace detail {

void throw_system_error(const std::string& what, const boost::filesystem::path& path, int error) {
  throw boost::filesystem::filesystem_error(
      what, path, boost::system::error_code(error, boost::system::system_category()));
}

}  // namespace detail
}  // namespace fs
}  // namespace vimo
