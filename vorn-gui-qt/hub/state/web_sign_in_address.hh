#pragma once
// The e-mail address a web sign-in sends with its token.
#include <string>

#include <boost/optional.hpp>

namespace vorn {
namespace detail {

/// `given`, or none when it is empty. The tests' build replaces this
/// function (hub/tests/web_sign_in_address.cc) with one that lets the
/// environment variable hub_texts::env_web_sign_in_email replace the
/// address; the program has no such variable.
boost::optional<std::string> web_sign_in_address(const std::string& given);

}  // namespace detail
}  // namespace vorn
