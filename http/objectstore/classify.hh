#pragma once
// Sorting the store's answers into success and the error classes.

#include <functional>
#include <string>

namespace objectstore {

/// Returns for a success status (200, 204, 206); raises the error class the
/// status and the store's error code call for otherwise. `body` gives the
/// answer's body and is only called when the message or the code needs it.
/// `warn` is set for the failures worth a warning in the log. A 400 or 403
/// answer whose body is not a readable XML document raises AnswerError.
/// `mask`, when given, is applied to every text of the body that goes into a
/// message (after the body has been read as a document).
void classify_answer(int status, const std::function<std::string()>& body, const std::string& path,
                     bool& warn, const std::function<std::string(const std::string&)>& mask = {});

}  // namespace objectstore
