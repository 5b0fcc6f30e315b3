#pragma once
// panels/recipients/: the recipient search of the send view and its rows.
//
// The rows of the recipient search: people, own devices, e-mail addresses.

#include <cstdint>

#include <QHBoxLayout>
#include <QLabel>
#include <QString>

#include "vorn-gui-qt/hub/models/device.hh"
#include "vorn-gui-qt/toolkit/painting/colored_widget.hh"

namespace vorn {

class RoundPicture;
class ToggleButton;
class UserModel;

/// RecipientItem is one row of the recipient search: a round picture, a
/// name and a selection toggle. Turning the toggle on (by clicking it or
/// anywhere on the row) selects the recipient, turning it off deselects
/// it; the concrete rows signal that with their recipient's key. The
/// toggle holds the selection.
///
/// Rows are held by shared pointers; make them with `make_shared_widget`,
/// since the search drops rows from inside their own signals.
class RecipientItem : public ColoredWidget {
  Q_OBJECT

 public:
  static constexpr int picture_side = 25;
  static constexpr int toggle_side = 23;
  static constexpr int spacing = 8;
  static constexpr int side_margin = 10;
  static constexpr int top_margin = 4;
  static const QString off_picture;
  static const QString on_picture;

  RecipientItem(bool selected, QWidget* parent = nullptr);

  /// The base's preferred width; the height of the laid out row.
  QSize sizeHint() const override;
  void print(std::ostream& out) const override;

  QLabel* name() const { return name_label; }
  RoundPicture* round_picture() const { return picture; }
  ToggleButton* toggle_button() const { return toggle; }
  bool is_selected() const;

 Q_SIGNALS:
  void selected(quint32 user_id);
  void deselected(quint32 user_id);

 public Q_SLOTS:
  virtual void select() = 0;
  virtual void deselect() = 0;

 protected:
  /// The pointer over any part of the row shows the toggle's hover look.
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  /// A click anywhere on the row toggles it.
  void clicked() override;
  /// Shows `text` as the row's name; assistive tools read the toggle as
  /// choosing it.
  void set_shown_name(const QString& text);

 private:
  QLabel* name_label;
  RoundPicture* picture;
  ToggleButton* toggle;
  QHBoxLayout* layout;
};

/// UserItem is the row of a person: their avatar, which it follows, and
/// their name (a fixed text for the signed-in user).
class UserItem : public RecipientItem {
  Q_OBJECT

 public:
  UserItem(UserModel* user, bool selected, QWidget* parent = nullptr);
  void print(std::ostream& out) const override;

 public Q_SLOTS:
  void select() override;
  void deselect() override;
  void refresh_avatar();

 private:
  UserModel* user;
};

/// DeviceItem is the row of one of the signed-in user's own devices: the
/// picture of its system and its name.
class DeviceItem : public RecipientItem {
  Q_OBJECT

 public:
  DeviceItem(UserModel* owner, const Device& device, bool selected, QWidget* parent = nullptr);
  void print(std::ostream& out) const override;
  const Device& device_record() const { return device; }

 Q_SIGNALS:
  void device_selected(quint32 owner_id, const QString& device_id);
  void device_deselected(quint32 owner_id, const QString& device_id);

 public Q_SLOTS:
  void select() override;
  void deselect() override;

 private:
  Device device;
  quint32 owner_id;
};

/// EmailItem is the row of an e-mail address that is not a user yet.
class EmailItem : public RecipientItem {
  Q_OBJECT

 public:
  static const QString email_picture;

  EmailItem(const QString& email, bool selected, QWidget* parent = nullptr);
  void print(std::ostream& out) const override;

 Q_SIGNALS:
  void email_selected(const QString& email);
  void email_deselected(const QString& email);

 public Q_SLOTS:
  void select() override;
  void deselect() override;

 private:
  QString email;
};

}  // namespace vorn
