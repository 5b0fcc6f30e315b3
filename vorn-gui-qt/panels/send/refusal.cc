/*
 * Appends a reason to a sentence about a failure, shortened for the popup, and returns the
 * sentence unchanged when the reason is empty.
 */
#include "vorn-gui-qt/panels/send/refusal.hh"

#include "engine/facade/api.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"

namespace vorn {

QString refusal_reason(engine::Engine*) { return QString(); }

QString with_reason(const QString& what, engine::Engine* engine) {
  QString reason = refusal_reason(engine);
  if (reason.isEmpty()) return what;
  return QString::fromUtf8(panel_texts::failure_with_reason)
      .arg(what, plain_text::inline_text(reason, MessagePopup::max_text_length));
}

}  // namespace vorn
