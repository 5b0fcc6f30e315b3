/*
 * Lays out a bar with a cancel button and a send button held apart by a stretch, and dresses the
 * send button to match the current value. The constructor and later value updates share changed(),
 * which reads the value through get().
 */
#include "vorn-gui-qt/panels/send_bar.hh"

#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"

namespace vorn {

using panel_texts::text;

const QString SendBar::cancel_picture = QStringLiteral(":/send/cancel");
const QString SendBar::people_picture = QStringLiteral(":/send/transfer");
const QString SendBar::link_picture = QStringLiteral(":/send/upload");

SendBar::SendBar(QWidget* parent)
    : GradientBar(parent),
      WatchedValue(0),
      cancel(new IconButton(cancel_picture, this)),
      send(new IconButton(people_picture, this)) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  cancel->setToolTip(text(panel_texts::cancel_tip));
  cancel->setAccessibleName(text(panel_texts::cancel_tip));
  cancel->setObjectName(QStringLiteral("send-cancel"));
  send->setObjectName(QStringLiteral("send-button"));
  bar_layout()->addWidget(cancel);
  bar_layout()->addStretch(0);
  bar_layout()->addWidget(send);
  // A virtual call made while the base classes are built cannot reach this override, so the first
  // tool tip and accessible name are set here.
  changed();
}

void SendBar::changed() {
  switch (get()) {
    case 0:
      send->set_picture(people_picture);
      send->setToolTip(text(panel_texts::send_button_tip));
      send->setAccessibleName(text(panel_texts::send_button_tip));
      break;
    case 1:
      send->set_picture(link_picture);
      send->setToolTip(text(panel_texts::link_button_tip));
      send->setAccessibleName(text(panel_texts::link_button_tip));
      break;
    default:
      // Any value but 0 and 1 leaves the button as it was and skips the repaint.
      return;
  }
  update();
}

}  // namespace vorn
