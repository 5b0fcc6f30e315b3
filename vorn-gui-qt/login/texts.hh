#pragma once
// The login screens' fixed texts: what the user reads (marked for
// translation under the context of the class that shows it), the service
// pages the window links to, the web sign-in's protocol names and the
// keyring's entry names.
#include <QtGlobal>

namespace vorn {
namespace login_texts {

// --- the login window (context "vorn::LoginWindow") --------------------------

constexpr const char* window_title = QT_TRANSLATE_NOOP("vorn::LoginWindow", "Tolvane");
constexpr const char* sign_up_tab = QT_TRANSLATE_NOOP("vorn::LoginWindow", "SIGN UP");
constexpr const char* log_in_tab = QT_TRANSLATE_NOOP("vorn::LoginWindow", "LOG IN");
/// The word between the web sign-in button and the form.
constexpr const char* separator_word = QT_TRANSLATE_NOOP("vorn::LoginWindow", "or");
constexpr const char* completion_heading = QT_TRANSLATE_NOOP("vorn::LoginWindow", "One more step");
constexpr const char* completion_explanation = QT_TRANSLATE_NOOP(
    "vorn::LoginWindow", "Your web sign-in gave no e-mail address: enter the one to use.");
constexpr const char* full_name_placeholder = QT_TRANSLATE_NOOP("vorn::LoginWindow", "Full name");
constexpr const char* email_placeholder = QT_TRANSLATE_NOOP("vorn::LoginWindow", "E-mail address");
constexpr const char* password_placeholder = QT_TRANSLATE_NOOP("vorn::LoginWindow", "Password");
constexpr const char* web_button = QT_TRANSLATE_NOOP("vorn::LoginWindow", "Sign in on the web");
constexpr const char* reset_link_caption = QT_TRANSLATE_NOOP("vorn::LoginWindow", "Forgot?");
constexpr const char* corner_link_caption = QT_TRANSLATE_NOOP("vorn::LoginWindow", "Help");
constexpr const char* proxy_link_caption = QT_TRANSLATE_NOOP("vorn::LoginWindow", "Proxy");
/// The hidden caption: the product and its version.
constexpr const char* caption_name = "Tolvane";
constexpr const char* caption_version = "%1.%2.%3";

// The service's pages the two links open (hub's web_page_url).
constexpr const char* reset_page = "password-reset";
constexpr const char* corner_page = "help";

// Messages (text, tooltip) of the sign-in flow.
constexpr const char* name_missing = QT_TRANSLATE_NOOP("vorn::LoginWindow", "Enter your name.");
constexpr const char* name_hint =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "Your name as the people you send to know you");
constexpr const char* email_missing_log_in =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "Enter the e-mail address of your account.");
constexpr const char* email_missing_sign_up =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "Enter your e-mail address.");
constexpr const char* email_invalid =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "That is not an e-mail address.");
constexpr const char* email_hint =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "An address such as ada@example.com");
constexpr const char* password_missing_log_in =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "Enter your password.");
constexpr const char* password_missing_sign_up =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "Choose a password.");
constexpr const char* password_hint =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "Any password you like; it is never shown");
// The statuses' messages: M1 to M9 of the two tables, and the rest.
constexpr const char* status_network =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "The service cannot be reached. Check your network.");
constexpr const char* status_service =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "The service could not answer. Try again soon.");
constexpr const char* status_version =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "This version of Tolvane is too old: update it.");
constexpr const char* status_address =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "The service does not take that e-mail address.");
constexpr const char* status_disabled =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "This account is disabled.");
constexpr const char* status_taken =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "An account with this e-mail address exists.");
constexpr const char* status_name =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "The service does not take that name.");
constexpr const char* status_expired =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "The web sign-in expired: sign in again.");
constexpr const char* status_denied =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "Wrong e-mail address or password.");
/// %1: the status number.
constexpr const char* status_other =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "Signing in failed (code %1). Try again.");
// Notices.
constexpr const char* start_notice =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "Tolvane stopped unexpectedly the last time.");
constexpr const char* start_notice_tooltip = QT_TRANSLATE_NOOP(
    "vorn::LoginWindow",
    "A report of what happened went to the service, so that it can be mended. Sign in to go "
    "on: transfers under way carry on where they stopped.");
constexpr const char* update_notice =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "A new version of Tolvane is on its way.");
// The keyring.
constexpr const char* no_keyring = QT_TRANSLATE_NOOP(
    "vorn::LoginWindow", "No desktop keyring answers: your password will not be saved.");
constexpr const char* password_not_saved_title =
    QT_TRANSLATE_NOOP("vorn::LoginWindow", "Your password was not saved");
constexpr const char* password_not_saved = QT_TRANSLATE_NOOP(
    "vorn::LoginWindow", "The desktop keyring did not take it: you will be asked for it again.");
/// %1: the stored port text.
constexpr const char* proxy_port_refused = QT_TRANSLATE_NOOP(
    "vorn::LoginWindow", "The proxy port \"%1\" is not a port (0 to 65535): no proxy is used.");

// --- the proxy form (context "vorn::ProxySettingsForm") ----------------------

constexpr const char* proxy_title = QT_TRANSLATE_NOOP("vorn::ProxySettingsForm", "Proxy");
constexpr const char* proxy_section = QT_TRANSLATE_NOOP("vorn::ProxySettingsForm", "Use a proxy");
constexpr const char* proxy_host_caption = QT_TRANSLATE_NOOP("vorn::ProxySettingsForm", "Host");
constexpr const char* proxy_port_caption = QT_TRANSLATE_NOOP("vorn::ProxySettingsForm", "Port");
constexpr const char* proxy_user_caption =
    QT_TRANSLATE_NOOP("vorn::ProxySettingsForm", "User name");
constexpr const char* proxy_password_caption =
    QT_TRANSLATE_NOOP("vorn::ProxySettingsForm", "Password");
constexpr const char* proxy_note = QT_TRANSLATE_NOOP(
    "vorn::ProxySettingsForm",
    "Tolvane reaches its service through this proxy.\nStart the host with https:// for a proxy "
    "spoken to over TLS.");
constexpr const char* proxy_save = QT_TRANSLATE_NOOP("vorn::ProxySettingsForm", "Save");
constexpr const char* proxy_bad_port = QT_TRANSLATE_NOOP(
    "vorn::ProxySettingsForm", "The port must be a number from 0 to 65535: nothing was saved.");
constexpr const char* proxy_no_keyring =
    QT_TRANSLATE_NOOP("vorn::ProxySettingsForm",
                      "No desktop keyring answers: the password is kept only until Tolvane quits.");
/// A host starting so is a proxy spoken to over TLS (the engine's second
/// proxy kind); any other host is a plain HTTP proxy.
constexpr const char* proxy_tls_prefix = "https://";

// --- the web sign-in window (context "vorn::WebSignInWindow") ----------------

constexpr const char* web_title = QT_TRANSLATE_NOOP("vorn::WebSignInWindow", "Sign in on the web");
constexpr const char* web_closed =
    QT_TRANSLATE_NOOP("vorn::WebSignInWindow", "The web sign-in was closed.");
constexpr const char* web_declined =
    QT_TRANSLATE_NOOP("vorn::WebSignInWindow", "The web sign-in was declined.");
/// %1: the provider's error code.
constexpr const char* web_failed =
    QT_TRANSLATE_NOOP("vorn::WebSignInWindow", "The web sign-in failed (%1).");
constexpr const char* web_unanswered =
    QT_TRANSLATE_NOOP("vorn::WebSignInWindow", "The web sign-in gave no answer.");
/// %1: the page's address.
constexpr const char* web_insecure_page = QT_TRANSLATE_NOOP(
    "vorn::WebSignInWindow", "The web sign-in page %1 is not an https address: it was not opened.");
/// %1: the service's address (scheme, host and port), %2: the address of
/// the page that was not opened.
constexpr const char* web_foreign_page = QT_TRANSLATE_NOOP(
    "vorn::WebSignInWindow", "This window shows only pages of %1: the page %2 was not opened.");
/// %1: what went wrong.
constexpr const char* web_no_view =
    QT_TRANSLATE_NOOP("vorn::WebSignInWindow", "The web sign-in cannot open: %1");

}  // namespace login_texts

// The web sign-in's protocol with the identity provider: the client's
// page address carries these query items, and the provider sends the
// browser to the redirect address with the answer in its fragment.
namespace web_sign_in {

/// The environment variable that names the provider's sign-in page
/// (replacing the build's TOLVANE_WEB_SIGN_IN_PAGE).
constexpr const char* env_page = "TOLVANE_WEB_SIGN_IN_PAGE";
/// Where the provider sends the answer. It is never loaded: the window
/// stops the navigation and reads the address.
constexpr const char* redirect_address = "https://sign-in.tolvane.invalid/complete";
constexpr const char* client_id = "client_id";
constexpr const char* redirect_uri = "redirect_uri";
constexpr const char* response_type = "response_type";
constexpr const char* response_type_token = "token";
constexpr const char* state = "state";
constexpr const char* login_hint = "login_hint";
constexpr const char* access_token = "access_token";
constexpr const char* error = "error";
/// The provider's error code of a person who declined.
constexpr const char* error_declined = "access_denied";

/// The file of the web sign-in's persistent cookies, in a folder of its
/// own in the engine's home.
constexpr const char* cookie_folder = "web-sign-in";
constexpr const char* cookie_file = "cookies";

/// The module that holds the web view (Qt WebEngine), loaded only when a
/// web sign-in window opens, and its one entry point.
constexpr const char* view_module = "libtolvane-web-view.so";
constexpr const char* view_entry = "tolvane_make_web_view";

}  // namespace web_sign_in

// The desktop keyring's entries (Secret Service, through qtkeychain).
namespace keyring_names {

constexpr const char* service = "Tolvane";
/// The saved password of one account: the prefix, then its address.
constexpr const char* account_prefix = "account:";
constexpr const char* proxy = "proxy";

}  // namespace keyring_names
}  // namespace vorn
