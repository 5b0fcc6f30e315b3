#pragma once
// The file layer's one way of reporting a failed system call.

#include <string>

#include <boost/filesystem/path.hpp>

namespace vimo {
namespace fs {
namespace detail {

/// Throws boost::filesystem::filesystem_error for what was attempted on
/// path, with the system's errno value error.
[[noreturn]] void throw_system_error(const std::string& what, const boost::filesystem::path& path,
                                     int error);

}  // namespace detail
}  // namespace fs
}  // namespace vimo
