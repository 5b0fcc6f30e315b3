#pragma once
// What the tests on a real X server share: driving it with xdotool, waiting
// for Qt to take what the server sent, and a second client that holds keys.
#include <functional>

#include <QKeySequence>
#include <QStringList>

class QWidget;
struct xcb_connection_t;

namespace vorn_x11_test {

/// Runs xdotool with `arguments` (a failed test when it fails), then lets
/// Qt handle what the server sent meanwhile.
void xdotool(const QStringList& arguments);
/// Processes Qt's events until `done` holds; false after `timeout_ms`.
bool wait_for(const std::function<bool()>& done, int timeout_ms = 5000);
/// Shows `window`, has the window manager give it the keyboard focus (as a
/// click on it would) and waits until Qt knows.
void focus_window(QWidget* window);

/// OtherClient is another program on the same X server: a connection of
/// its own that can hold a key combination, as a desktop's own shortcut
/// does.
class OtherClient {
 public:
  OtherClient();
  ~OtherClient();
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  /// Grabs the combination on the root window; whether the server gave it.
  bool grab(const QKeySequence& sequence);
  void release();

 private:
  xcb_connection_t* connection_;
  unsigned root_;
  unsigned keycode_ = 0;
  unsigned modifiers_ = 0;
};

}  // namespace vorn_x11_test
