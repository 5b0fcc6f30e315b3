#pragma once
// toolkit/widgets/: icon and toggle buttons, tabs, the page indicator, search result rows.
//
// The clickable picture of the whole interface.

#include <functional>

#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QString>

namespace vorn {

/// IconButton is a push button that shows only a picture of the resource
/// bundle, swaps in the picture's "-hover" variant while the pointer is
/// over it, and runs a callback on every click.
///
///     auto* edit = new IconButton(QStringLiteral(":/link/edit"), this, QSize(16, 16),
///                                 [this] { start_editing(); });
///
/// A negative width or height means the picture's natural size. A picture
/// that does not load leaves the button empty (size hint 0 x 0).
class IconButton : public QPushButton {
  Q_OBJECT

 public:
  /// The suffix of a picture's pointer-over variant.
  static constexpr const char* hover_suffix = "-hover";

  IconButton(const QString& path, QWidget* parent = nullptr, QSize size = QSize(-1, -1),
             std::function<void()> callback = {});

  /// The resource path of the normal picture.
  const QString& path() const { return picture_path; }
  /// The display size of the last sized picture; negative for natural.
  QSize picture_display_size() const { return picture_size; }
  /// The picture currently shown, already scaled.
  const QPixmap& shown_picture() const { return pixmap; }

  QSize sizeHint() const override;

 public Q_SLOTS:
  /// Runs the callback, when there is one.
  virtual void on_clicked();
  /// Shows the picture at `path`, stretched to `size` when both of its
  /// dimensions are 0 or more. A temporary picture (the hover variant)
  /// leaves the normal picture's path alone, so leaving restores it.
  void set_picture(const QString& path, QSize size = QSize(-1, -1), bool temporary = false);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString picture_path;
  QSize picture_size;
  QPixmap pixmap;
  std::function<void()> callback;
};

}  // namespace vorn
