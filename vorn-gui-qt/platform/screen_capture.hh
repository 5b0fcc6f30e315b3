#pragma once
// Pictures of the whole desktop.
#include <QPixmap>
#include <QRect>
#include <QString>

namespace vorn {
namespace platform {

/// Whether this desktop lets the client take a picture of the screen; when
/// not, `reason` (if given) gets the text to show the user. Wayland
/// desktops do not.
bool screen_capture_available(QString* reason = nullptr);

/// The rectangle every screen together covers, in desktop coordinates.
QRect desktop_geometry();

/// The whole desktop at this moment: each screen's picture at its place in
/// `desktop_geometry`, one pixel per desktop pixel (the top left of the
/// picture is the desktop's top left). A null picture where the desktop
/// cannot be read. Interface thread only.
QPixmap capture_desktop();

}  // namespace platform
}  // namespace vorn
