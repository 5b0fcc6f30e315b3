#pragma once
// Fixed texts of the resource bundle: font paths and the resource paths the
// application itself uses.
#include <QString>

namespace vorn {
namespace resources {
namespace texts {

// The bundle's font slots and what fills them (resources/sources.cmake):
// DejaVu Sans, Open Sans (the application family), Lato and Lato Bold.
inline const QString font_lucida_grande = QStringLiteral(":/font/LucidaGrande");
inline const QString font_source_sans = QStringLiteral(":/font/SourceSans");
inline const QString font_montserrat = QStringLiteral(":/font/Montserrat");
inline const QString font_montserrat_bold = QStringLiteral(":/font/Montserrat-bold");

/// The application's window icon.
inline const QString window_icon = QStringLiteral(":/logo");

/// The picture of a person who has given none.
inline const QString default_avatar = QStringLiteral(":/avatar_default");

/// Where Qt's libraries keep their own resources, which are not the
/// bundle's.
inline const QString qt_resource_prefixes[] = {QStringLiteral(":/qt-project.org/"),
                                               QStringLiteral(":/qpdf/")};

}  // namespace texts
}  // namespace resources
}  // namespace vorn
