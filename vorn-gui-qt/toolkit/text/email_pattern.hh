#pragma once
// The interface's one test of an e-mail address: the login form and the
// recipient search take the same addresses.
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
