#pragma once
// panels/send/: the send view: its header, files, drop sites, message, local paths.
//
// The drop sites at the top of the send view's files panel.
#include <QByteArray>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace vorn {

class IconButton;
class ToggleButton;

/// DropZone is the light ground of the files panel's two top widgets:
/// it paints #FAFAFA, takes drops of local files and folders and tells of
/// clicks. It never accepts a drag itself, so inside the send view the
/// view, not the zone, receives the drop.
class DropZone : public QWidget {
  Q_OBJECT

 public:
  static const QColor ground;

  explicit DropZone(QWidget* parent = nullptr);

 Q_SIGNALS:
  void clicked();
  /// One local file or folder was dropped (its path as bytes).
  void file_dropped(const QByteArray& path);
  /// A drop on the zone was handled (also one without local files).
  void drop_done();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

/// FilesSummary is the slim line over the list of files: a files button,
/// the summary (how many files and their size; a hint while the pointer
/// is over it) and the toggle that shows or hides the list.
class FilesSummary : public DropZone {
  Q_OBJECT

 public:
  static constexpr int line_height = 45;
  static constexpr int left_margin = 16;
  static constexpr int right_margin = 13;
  static constexpr int spacing = 16;
  static constexpr int toggle_side = 10;
  static const QString files_picture;
  static const QString files_hover_picture;
  static const QString show_picture;
  static const QString hide_picture;

  explicit FilesSummary(QWidget* parent = nullptr);

  /// Shows `text`; with `remember` it is also the text shown again when
  /// the pointer leaves.
  void set_text(const QString& text, bool remember);
  IconButton* files_button() const { return button; }
  QLabel* text_label() const { return label; }
  ToggleButton* toggle() const { return list_toggle; }
  const QString& resting_text() const { return resting; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  IconButton* button;
  QLabel* label;
  ToggleButton* list_toggle;
  QString resting;
};

/// DropArea is the large area an empty files panel shows: a picture and
/// two lines in a dashed frame that fills near-white under the pointer or
/// a drag; a click asks for files.
class DropArea : public DropZone {
  Q_OBJECT

 public:
  static constexpr int area_height = 180;
  /// The dashed frame's distance from the edges.
  static constexpr int frame_inset = 14;
  static const QColor frame_color;
  static const QColor highlight_fill;
  static const QString picture_path;

  explicit DropArea(QWidget* parent = nullptr);

  bool highlighted() const { return lit; }
  /// The frame drawn at the current size.
  QRect frame() const;
  QLabel* title() const { return title_label; }
  QLabel* detail() const { return detail_label; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void set_lit(bool on);

  QLabel* picture_label;
  QLabel* title_label;
  QLabel* detail_label;
  bool lit = false;
};

}  // namespace vorn
