#pragma once
// Percent-escaping of paths and query texts as request signatures need it.

#include <string>

namespace objectstore {

/// The escaped form of an object path: every byte other than A-Z, a-z,
/// 0-9, - . _ ~ and / becomes %XX (upper-case digits), as `http::escape`
/// writes it. The store computes the signature over the same escaped text,
/// so this is not negotiable: a space is %20, never +.
std::string canonical_path(const std::string& path);

}  // namespace objectstore
