#pragma once
// Percent-escaping of paths and query texts as request signatures need it.

#include <string>

namespace objectstore {

/// Every byte other than A-Z, a-z, 0-9 and - . _ ~ becomes %XX (upper-case
/// digits); with `keep_slash`, / is copied too. The store computes the
/// signature over the same escaped text, so this is not negotiable: a space
/// is %20, never +.
std::string uri_escape(const std::string& text, bool keep_slash);

/// The escaped form of an object path (slashes kept).
inline std::string canonical_path(const std::string& path) { return uri_escape(path, true); }

}  // namespace objectstore
