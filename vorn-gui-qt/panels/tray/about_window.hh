#pragma once
// panels/tray/: the tray panel, its home with the two lists, the about window, pictures sent.
//
// The small window of the main menu's "About" entry.
#include <QWidget>

namespace vorn {

class State;

/// AboutWindow shows the program's name and version and the signed-in
/// account, with a button to the account's web page.
class AboutWindow : public QWidget {
  Q_OBJECT

 public:
  explicit AboutWindow(State* state, QWidget* parent = nullptr);

 Q_SIGNALS:
  /// The user asked for the account's web page.
  void web_page_requested();
};

/// The program's version as the menus show it.
QString program_version();

}  // namespace vorn
