/*
 * Builds the address pattern once, on first use, and tests a text by matching it whole against
 * that shared pattern.
 */
#include "vorn-gui-qt/toolkit/text/email_pattern.hh"

namespace vorn {

const QRegularExpression& email_pattern() {
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s.]+")),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

bool is_email_address(const QString& text) { return email_pattern().match(text).hasMatch(); }

}  // namespace vorn
