#pragma once
// panels/lists/: the transfer and link lists, their rows, placeholders and notices.
//
// The row of one link in the link list.
#include <cstdint>
#include <memory>

#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

#include "vorn-gui-qt/toolkit/painting/colored_widget.hh"
#include "vorn-gui-qt/toolkit/text/text_style.hh"

class QHBoxLayout;

namespace vorn {

class IconButton;
class LinkModel;

/// LinkItem shows one link: the file-type picture, the name, the upload's
/// progress (then the size and date once done), a badge with its counter
/// and a thin progress bar. While the pointer is over the row it offers
/// copying the address, opening it and deleting the link; deleting takes
/// two clicks on the delete button (leaving the button in between starts
/// over). A failed link shows its name in red and offers only the delete.
///
/// The model must outlive the item. Interface thread only.
class LinkItem : public ColoredWidget {
  Q_OBJECT
  Q_PROPERTY(float progress READ progress WRITE set_progress)

 public:
  static constexpr int margin = 12;
  static constexpr int spacing = 5;
  static constexpr int icon_side = 42;
  static constexpr int icon_gap = 7;
  static constexpr int button_spacing = 9;
  static constexpr int period_ms = 1000;
  static constexpr int bar_height = 2;
  static const QColor bar_color;
  static const QString delete_picture;
  static const QString confirm_picture;
  static const QString open_picture;
  static const QString copy_picture;

  LinkItem(LinkModel* model, QWidget* parent = nullptr);
  ~LinkItem() override;

  LinkModel* model() const { return link; }
  float progress() const { return drawn_progress; }
  bool delete_armed() const { return armed; }
  bool ticking() const { return ticker != nullptr; }
  /// The ticker the progress is read on (null while it is not read).
  const QTimer* progress_ticker() const { return ticker.get(); }
  QLabel* name_label() const { return const_cast<QLabel*>(&name); }
  QLabel* subtitle_label() const { return const_cast<QLabel*>(&subtitle); }
  QLabel* badge_label() const { return const_cast<QLabel*>(&badge); }
  IconButton* delete_button() const { return delete_icon; }
  IconButton* edit_button() const { return edit_icon; }
  IconButton* clipboard_button() const { return clipboard_icon; }
  /// The colour the name is drawn in now.
  QColor name_color() const;

  QSize sizeHint() const override;
  void print(std::ostream& out) const override;

 Q_SIGNALS:
  /// The user confirmed the deletion.
  void delete_requested(std::uint32_t id);

 public Q_SLOTS:
  void refresh();
  void update_labels(const QString& subtitle);
  void update_progress();
  void on_delete_clicked();
  void copy_to_clipboard();
  void open_in_browser();
  void set_progress(float progress);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void show_buttons(bool shown);
  void apply_name_style(const QColor& color);

  LinkModel* link;
  QHBoxLayout* layout;
  QLabel icon;
  TextStyle name_style;
  QLabel name;
  QLabel subtitle;
  QLabel badge;
  IconButton* delete_icon;
  bool armed = false;
  IconButton* edit_icon;
  IconButton* clipboard_icon;
  /// The list's one-second ticker while the link uploads (shared by every
  /// such row), and this row's connection to it.
  std::shared_ptr<QTimer> ticker;
  QMetaObject::Connection tick;
  float drawn_progress = 0.0f;
  QPropertyAnimation* animation;
  bool hovered = false;
};

}  // namespace vorn
