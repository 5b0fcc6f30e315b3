#pragma once
// engine/machine/: the transfer machines' base, their host and reports, file
// names, local copies, the simulated reception; the roads in the folders below.
//
// File names as the system keeps them: bytes, which need not be UTF-8.
//
// A name travels between the peers as its bytes and lands as sent. Where a
// name must be text (records kept as JSON, the service's offer, the
// interface), these turn it into text and back.
#include <list>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {
namespace machine {

/// Whether `bytes` are well-formed UTF-8.
bool is_utf8(const std::string& bytes);

/// `bytes` as UTF-8 text to show: every byte that is not part of a
/// well-formed sequence becomes U+FFFD. Well-formed text is unchanged.
std::string display_name(const std::string& bytes);

/// `bytes` for a log line: control characters and bytes that are not part
/// of well-formed UTF-8 written as \xNN, so that a name cannot steer the
/// terminal that shows the log.
std::string loggable_name(const std::string& bytes);

/// Refuses, before anything is made of a send, a chosen path that is not
/// UTF-8: the transaction's record keeps the chosen paths as text. (Files
/// inside a chosen folder are carried whatever their names.) Raises
/// engine::Error naming the path.
void refuse_paths_not_text(const std::list<std::string>& paths);

/// A name as a JSON value that keeps every byte: the text itself when it is
/// UTF-8, else an object holding the bytes in hexadecimal.
nlohmann::json name_json(const std::string& bytes);
/// The bytes of a name written by name_json. Raises vimo::Error for a value
/// of another shape.
std::string name_from_json(const nlohmann::json& value);
/// Whether relative path `a` comes before `b` component by component:
/// compared as bytes with '/' as the smallest one, so that the paths below
/// a folder follow it at once.
bool component_less(const std::string& a, const std::string& b);

}  // namespace machine
}  // namespace engine
