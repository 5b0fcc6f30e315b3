#pragma once
// Why the engine refused a change, in words for the user.
#include <QString>

namespace vorn {

/// The reason behind the engine's failure `status`, as the end of a
/// sentence ("the service could not be reached.").
QString refusal_reason(int status);

}  // namespace vorn
