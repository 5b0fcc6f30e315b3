#pragma once
// toolkit/windows/: the rounded window, window placement, the panel frame, popups and their stack.
//
// A notification popup with a message.

#include <QLabel>
#include <QPixmap>
#include <QString>

#include "vorn-gui-qt/toolkit/windows/popup.hh"

namespace vorn {

class IconButton;

/// MessagePopup is a popup with a picture (the application's, scaled,
/// when none is given), an optional bold title, a word-wrapped text (a
/// word too long for a line breaks inside, never past the text's edge) and
/// a close button. Its title and text are sentences of the interface whose
/// outside texts were defused where they entered them
/// (plain_text::inline_text); the popup bounds them and draws them as plain
/// text.
class MessagePopup : public Popup {
 public:
  static constexpr int margin = 12;
  static constexpr int spacing = 12;
  static constexpr int picture_to_text = 10;
  static constexpr int column_spacing = 10;
  static constexpr int logo_side = 48;
  /// The most characters the message shows: its buttons stay on the
  /// screen whatever it names.
  static constexpr int max_text_length = 600;
  static const QString logo_path;
  static const QString close_picture;

  MessagePopup(const QString& title, const QString& text, int timeout_ms, const QPixmap& picture,
               QWidget* parent = nullptr);

  /// Null when the title was empty.
  QLabel* title() const { return title_label; }
  QLabel* text() const { return text_label; }
  IconButton* close_button() const { return close_icon; }

 private:
  QLabel* title_label = nullptr;
  QLabel* text_label;
  IconButton* close_icon;
};

}  // namespace vorn
