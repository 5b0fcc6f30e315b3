#pragma once
// What an object's ETag says of its bytes.

#include <optional>
#include <string>

namespace objectstore {

/// The lower-case MD5 digest an ETag stands for, read case-blind after the
/// weak prefix (W/) and the quotes are stripped; nothing for a multipart
/// ETag ("<32 hex digits>-<part count>"), which is no digest of the bytes.
/// An ETag with nothing left after stripping raises AnswerError.
std::optional<std::string> etag_digest(const std::string& etag);

}  // namespace objectstore
