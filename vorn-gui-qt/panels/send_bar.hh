#pragma once
// The header bar of the send view.
#include <QString>

#include "vorn-gui-qt/app/watched_value.hh"
#include "vorn-gui-qt/toolkit/painting/gradient_bar.hh"

namespace vorn {

class IconButton;

/// SendBar is the red bar at the top of the send view: cancel on the left,
/// send on the right. Its value is the view's page (0 people, 1 link), and
/// the send button shows the matching picture and tool tip.
class SendBar : public GradientBar, public WatchedValue {
 public:
  static const QString cancel_picture;
  static const QString people_picture;
  static const QString link_picture;

  explicit SendBar(QWidget* parent = nullptr);

  IconButton* cancel_button() const { return cancel; }
  IconButton* send_button() const { return send; }

 protected:
  void changed() override;

 private:
  IconButton* cancel;
  IconButton* send;
};

}  // namespace vorn
