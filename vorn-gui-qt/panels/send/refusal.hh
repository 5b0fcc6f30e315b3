#pragma once
// Why the engine refused a request, for the messages of the panels.
#include <QString>

namespace engine {
class Engine;
}

namespace vorn {

/// The engine's reason for refusing the latest request this thread made,
/// written for a person; empty when the engine gives none.
QString refusal_reason(engine::Engine* engine);

/// `what` (a sentence saying what failed), followed by the engine's reason
/// when it gives one.
QString with_reason(const QString& what, engine::Engine* engine);

}  // namespace vorn
