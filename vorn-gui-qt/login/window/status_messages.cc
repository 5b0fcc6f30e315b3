#include "vorn-gui-qt/login/window/status_messages.hh"

#include <QCoreApplication>

#include "vorn-gui-qt/login/texts.hh"

namespace vorn {

namespace {

QString text(const char* source) {
  return QCoreApplication::translate("vorn::LoginWindow", source);
}

QString other(int status) { return text(login_texts::status_other).arg(status); }

// The messages both tables share; empty for the others.
QString shared_message(int status) {
  switch (status) {
    case login_status::network:
      return text(login_texts::status_network);
    case login_status::service_13:
    case login_status::service_15:
      return text(login_texts::status_service);
    case login_status::version_14:
      return text(login_texts::status_version);
    case login_status::address_refused:
      return text(login_texts::status_address);
    case login_status::disabled:
      return text(login_texts::status_disabled);
    case login_status::login_taken:
      return text(login_texts::status_taken);
    default:
      return QString();
  }
}

}  // namespace

bool log_in_succeeded(int status) {
  return status == login_status::ok || status == login_status::already_signed_in;
}

QString log_in_message(int status) {
  QString message = shared_message(status);
  if (!message.isEmpty()) return message;
  switch (status) {
    case login_status::credential_refused:
      return text(login_texts::status_expired);
    case login_status::access_denied:
      return text(login_texts::status_denied);
    default:
      return other(status);
  }
}

QString sign_up_message(int status) {
  QString message = shared_message(status);
  if (!message.isEmpty()) return message;
  switch (status) {
    case login_status::name_211:
    case login_status::name_refused:
    case login_status::profile_refused:
      return text(login_texts::status_name);
    default:
      return other(status);
  }
}

FocusField sign_up_focus(int status) {
  switch (status) {
    case login_status::address_refused:
    case login_status::login_taken:
      return FocusField::email;
    case login_status::name_211:
    case login_status::name_refused:
    case login_status::profile_refused:
      return FocusField::full_name;
    default:
      return FocusField::password;
  }
}

}  // namespace vorn
