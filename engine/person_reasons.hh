#pragma once
// Reasons for a person: the text an interface shows for a failure.
#include <exception>
#include <string>

namespace server {
struct Refusal;
}

namespace engine {

/// The reason of `error` (the exception being handled when null) as a
/// person may read it in a status text or an event: the engine's own
/// messages and the service's refusals as they are, a file error as its
/// path and the system's words, and in place of library internals (a JSON
/// library's error code, C++ type names, backtraces, assertion texts) a
/// fixed text that says what kind of thing went wrong. The full detail
/// belongs in the log, where the failure is recorded. Never throws.
std::string reason_for_person(std::exception_ptr error = {}) noexcept;

/// Whether `text` reads as written for a person: not empty, one line, at
/// most limits::reason_max characters, no C++ scope ("::"), no JSON
/// library code.
bool reads_for_person(const std::string& text);

/// Why the recipient's device refused the files, as its refusal on the
/// service's record tells the other party: the cause in a person's words,
/// with the two sizes for want of room. A cause of a later version reads
/// as the files not being stored.
std::string refused_elsewhere(const server::Refusal& refusal);

}  // namespace engine
