/*
 * Maps an engine status to a translated phrase; a status without a phrase of its own gets a
 * general one that carries its number.
 */
#include "vorn-gui-qt/settings/refusals.hh"

#include <QCoreApplication>

#include "engine/facade/status.hh"
#include "vorn-gui-qt/settings/texts.hh"

namespace vorn {

QString refusal_reason(int status) {
  namespace status_code = engine::api::status;
  // Translations are found by context and source text together, so another string here would miss
  // those filed under this one.
  const char* context = "vorn::SettingsWindow";
  switch (status) {
    case status_code::network:
      return QCoreApplication::translate(context, settings_texts::reason_network);
    case status_code::profile_refused:
      return QCoreApplication::translate(context, settings_texts::reason_handle_taken);
    case status_code::not_logged_in:
      return QCoreApplication::translate(context, settings_texts::reason_not_signed_in);
    case status_code::name_refused:
    case status_code::malformed:
      return QCoreApplication::translate(context, settings_texts::reason_name_refused);
    default:
      return QCoreApplication::translate(context, settings_texts::reason_other)
          .arg(static_cast<qlonglong>(status));
  }
}

}  // namespace vorn
