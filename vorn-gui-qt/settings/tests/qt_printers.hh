#pragma once
// How the tests' failure messages show Qt's strings.
#include <ostream>

#include <QString>

/// Writes `text` as quoted UTF-8 (found by GoogleTest through QString's
/// namespace, the global one).
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
