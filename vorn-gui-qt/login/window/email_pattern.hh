#pragma once
// login/window/: the login window, its sign-in flow, saved login and status messages.
//
// The interface's test of an e-mail address.
#include <QRegularExpression>
#include <QString>

namespace vorn {

/// The pattern an e-mail address matches as a whole: a local part, "@",
/// a domain with a dot, no blanks; any letters (addresses need not be
/// ASCII), case-insensitive.
const QRegularExpression& email_pattern();

/// Whether `text` is one whole e-mail address.
bool is_email_address(const QString& text);

}  // namespace vorn
