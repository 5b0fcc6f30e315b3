#pragma once
// resources/: the resource bundle, its fonts, picture masters and build step.
//
// The resource bundle: every picture and font of the interface, compiled
// into the program under paths that begin with ":/" (the list and the
// masters are in resources/pictures.txt and resources/masters/).
//
// A name ending in "@2x" is the double-size variant of the name without it,
// "-hover" the pointer-over look and "-active" the pressed look. Pictures
// are PNG, the animations GIF (":/loading", ":/login/preboarding" and the
// large ":/onboarding/" ones); QPixmap and QMovie detect the format.
#include <QString>
#include <QStringList>

namespace vorn {

/// Registers the bundle with Qt's resource system; returns 1. A static
/// object of this library calls it before main and unregisters at exit, so
/// callers need it only to be sure the bundle is linked in.
int register_resources();
/// Unregisters the bundle; returns 1.
int unregister_resources();

namespace resources {

/// Every file of the bundle by its resource path, sorted (Qt's own
/// resources left out).
QStringList listing();

}  // namespace resources
}  // namespace vorn
