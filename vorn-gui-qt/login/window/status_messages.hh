#pragma once
// What the login window shows for the hub's answers: the message of a
// status and the field that takes the focus after a failed sign-up.
#include <QString>

namespace vorn {

/// The field that gets the focus after a failed sign-up.
enum class FocusField { full_name, email, password };

/// The statuses the login window tells apart (the facade's, engine/facade/status.hh,
/// and the ones earlier services answered with).
namespace login_status {
constexpr int ok = 1;
constexpr int already_signed_in = -102;
constexpr int network = -2;
constexpr int service_13 = -13;
constexpr int version_14 = -14;
constexpr int service_15 = -15;
constexpr int credential_refused = -105;
/// Also what a web sign-in answers when the provider gave no address and
/// none came with it: the one status that asks for an address.
constexpr int address_refused = -210;
constexpr int name_211 = -211;
constexpr int name_refused = -220;
constexpr int disabled = -888;
constexpr int login_taken = -10003;
constexpr int profile_refused = -10005;
constexpr int access_denied = -10101;
}  // namespace login_status

/// Whether a sign-in's status counts as signed in (1, and "signed in
/// already").
bool log_in_succeeded(int status);

/// The message of a failed sign-in's status (translated in the login
/// window's context); statuses outside the table show their number.
QString log_in_message(int status);
/// The message of a failed sign-up's status, and where the focus goes.
QString sign_up_message(int status);
FocusField sign_up_focus(int status);

}  // namespace vorn
