#pragma once
// Stand-in until the desktop client foundation lands its own: the named
// text styles the toolkit's widgets use.
#include <QColor>
#include <QString>
#include <QVector>

#include "vorn-gui-qt/toolkit/text_style.hh"

namespace vorn {
namespace styles {

inline const QString interface_family = QStringLiteral("Liberation Sans");
inline const QString application_family = QStringLiteral("Open Sans");

inline const QColor background(248, 248, 248);
inline const QColor tab_bar_normal(230, 230, 230);
inline const QColor tab_bar_hover(213, 213, 213);
inline const QVector<QColor> list_colors{QColor(227, 227, 227), QColor(Qt::white)};
inline const QColor row_background(248, 248, 248);

constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

inline const TextStyle tab_title_normal{Font(interface_family, 9, QFont::Bold),
                                        QColor(139, 139, 131), left};
inline const TextStyle tab_title_hover{Font(interface_family, 9, QFont::Bold), QColor(81, 81, 73),
                                       left};
inline const TextStyle tab_title_current{Font(interface_family, 9, QFont::Bold),
                                         QColor(43, 190, 189), left};
inline const TextStyle tab_count_normal{Font(interface_family, 7, QFont::Bold),
                                        QColor(139, 139, 131), Qt::AlignTop};
inline const TextStyle tab_count_hover{Font(interface_family, 7, QFont::Bold), QColor(81, 81, 73),
                                       Qt::AlignTop};
inline const TextStyle tab_count_current{Font(interface_family, 7, QFont::Bold),
                                         QColor(43, 190, 189), Qt::AlignTop};
inline const TextStyle result_name{Font(interface_family, 9, -1), QColor(81, 81, 73), left};
inline const TextStyle result_name_bold{Font(interface_family, 9, QFont::Bold), QColor(81, 81, 73),
                                        left};
inline const TextStyle row_text{Font(interface_family, 9, -1), QColor(37, 37, 37), left};
inline const TextStyle panel_title{Font(interface_family, 11, QFont::Bold), QColor(19, 19, 19),
                                   left};
inline const TextStyle panel_text{Font(interface_family, 11, -1), QColor(19, 19, 19), left};
inline const TextStyle intro_feature_title{Font(application_family, 15, QFont::Bold),
                                           QColor(42, 42, 42), left};
inline const TextStyle intro_feature_text{Font(application_family, 13, -1), QColor(138, 138, 138),
                                          left};
inline const TextStyle intro_page_title{Font(application_family, 24, -1), QColor(42, 42, 42), left};
inline const TextStyle intro_page_text{Font(application_family, 14, -1), QColor(138, 138, 138),
                                       left};

}  // namespace styles
}  // namespace vorn
