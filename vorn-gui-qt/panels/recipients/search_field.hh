#pragma once
// The recipient picker of the send view.
#include <cstdint>
#include <memory>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "vorn-gui-qt/hub/models/recipient.hh"

namespace vorn {

class ListWidget;
class SeparatorLine;
class State;

/// SearchLineEdit is the search field's text box: Up and Down become
/// signals, Escape hands the focus to the field, Left and Right on an
/// empty text go on to the field (and so to the view's pages).
class SearchLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit SearchLineEdit(QWidget* parent = nullptr);

 Q_SIGNALS:
  void up();
  void down();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
};

/// SearchField is the send view's recipient picker: a search box over a
/// list of entries to tick — the people a search finds (at most 20), the
/// user's own other devices, an e-mail address typed in full that is
/// nobody's yet, and the recipients already chosen. Every change of the
/// text searches through the hub at once; the service's answer for a whole
/// address replaces the list when it finds someone. Return in the box
/// takes the first entry (or, with an empty box, drops the first chosen
/// recipient); ticking or unticking an entry changes the choice and starts
/// afresh with an empty box. The choice (`selected`) is ordered by user id.
///
/// Interface thread only; the hub outlives the field.
class SearchField : public QWidget {
  Q_OBJECT

 public:
  static constexpr int max_results = 20;
  static constexpr int max_rows = 4;
  static constexpr int preferred_width = 320;
  static constexpr int edit_height = 30;
  static const QString search_picture;
  static const QColor list_color;

  SearchField(State& state, QWidget* parent = nullptr);

  /// The text, white space trimmed at both ends.
  QString query() const;
  bool has_selection() const { return !chosen.empty(); }
  const std::vector<Recipient>& selected() const { return chosen; }
  /// What the list offers now, in list order.
  const std::vector<Recipient>& results() const { return offered; }
  SearchLineEdit* line_edit() const { return edit; }
  ListWidget* list() const { return entries; }

  /// Empties the text without searching; unless `keep`, then shows the
  /// list of the empty text.
  void reset(bool keep);
  /// Drops the choice, `reset`s, then empties the list.
  void clear_selection(bool keep);
  /// Adds `recipient` to the choice; whether the choice changed.
  bool select(const Recipient& recipient);
  /// Takes the first chosen recipient that `recipient` equals out of the
  /// choice; whether the choice changed.
  bool unselect(const Recipient& recipient);
  /// Makes `recipients` the choice (ordered, without repeats) and starts
  /// afresh with an empty box.
  void set_selection(const std::vector<Recipient>& recipients);
  /// Sets the text without searching.
  void set_text(const QString& text);

  QSize sizeHint() const override;

 Q_SIGNALS:
  void focus_in();
  void focus_out();
  void up();
  void down();
  /// Return reached the field itself (not the text box).
  void return_pressed();
  /// The choice changed.
  void selection_changed();

 public Q_SLOTS:
  void unselect_email(const QString& email);
  void select_email(const QString& email);
  void unselect_device(quint32 owner, const QString& device);
  void select_device(quint32 owner, const QString& device);
  void unselect_user(quint32 id);
  void select_user(quint32 id);
  /// Shows the service's answer, when it found someone.
  void show_search_results();
  /// Builds the list for `ids` (the hub's answer to the current text).
  void apply_results(const std::vector<std::uint32_t>& ids, bool flag = false);
  /// What Return in the text box does.
  void confirm();
  /// Searches `text` (trimmed) and shows the hub's answer.
  void search(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void show_results(const std::vector<std::uint32_t>& ids, bool flag);
  void set_results(const std::vector<std::uint32_t>& ids, bool query_empty);
  void add_entry(const Recipient& recipient, bool ticked);
  bool has_user(std::uint32_t id) const;
  bool chosen_matches(const QString& text) const;

  State& state;
  QPixmap picture;
  QLabel* icon;
  SearchLineEdit* edit;
  std::vector<Recipient> offered;
  std::vector<Recipient> chosen;
  SeparatorLine* separator;
  ListWidget* entries;
  /// The rows were left as they were at the last hide.
  bool stale = false;
};

}  // namespace vorn
