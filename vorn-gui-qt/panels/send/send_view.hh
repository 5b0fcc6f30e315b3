#pragma once
// The panel through which the user sends files to people or makes a link.
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

#include "vorn-gui-qt/hub/models/recipient.hh"
#include "vorn-gui-qt/panels/send/send_bar.hh"
#include "vorn-gui-qt/toolkit/meta/watched_value.hh"
#include "vorn-gui-qt/toolkit/windows/panel.hh"

namespace vorn {

class FilesPanel;
class MessageField;
class PageIndicator;
class SearchField;
class State;
class Tab;

/// SendView is the tray panel's send page: two tabs (people, link) over
/// the recipient search, a message and the files panel. It takes files by
/// drag and drop or from the files panel and hands the request to the
/// engine: one send per chosen recipient, or one link. A request the
/// engine refuses is said in a popup and the view keeps what was chosen
/// (only the recipients that were not reached stay chosen); `sent` is
/// emitted once everything asked for was started. Hiding the view empties
/// it; showing it starts on the people tab with the keyboard in the search.
/// A send asked for while a folder is still being checked waits for the
/// check, and is dropped when the check refuses a folder.
///
/// Its value is the page: 0 people, 1 link.
class SendView : public Panel, public WatchedValue {
  Q_OBJECT

 public:
  static constexpr int message_length = 100;
  static constexpr int maximum_height = 500;
  /// Interface events reported to the engine.
  static constexpr int files_dropped_event = 3;
  static constexpr int add_files_event = 30;
  /// How long a refusal stays on screen.
  static constexpr int refusal_ms = 8000;

  explicit SendView(State* state);

  SendBar* header() const override;
  PageIndicator* pages() const { return page_strip; }
  SearchField* search() const { return recipients; }
  MessageField* message() const { return note; }
  FilesPanel* files() const { return file_panel; }
  Tab* people_tab() const { return people; }
  Tab* link_tab() const { return link; }
  /// Whether a send waits for the files' check to end.
  bool send_waiting() const { return waiting_send.has_value(); }
  /// The transactions and links the last `send` started.
  const std::vector<std::uint32_t>& started() const { return last_started; }

  void print(std::ostream& out) const override;

 Q_SIGNALS:
  void drag_entered();
  void drag_left();
  void about_to_show();
  void add_files_requested();
  void files_key_pressed();
  /// Every request of the last send was started.
  void sent();
  /// Some requests of the last send were started, others refused: the
  /// view stays with the refused ones, while `started` already carry the
  /// files.
  void partly_sent();
  void canceled();

 public Q_SLOTS:
  bool has_files();
  void submit(bool link_flag = false);
  void reset();
  void set_link_mode();
  void set_people_mode();
  void report_files_dropped();
  void request_add_files();
  /// Return: makes the link on the link page; on the people page sends,
  /// or puts the keyboard in the search while nobody is chosen.
  void send_or_focus();
  void send(bool link_flag = false);
  void cancel();

 protected:
  void changed() override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void send_link(const std::vector<std::string>& paths, const std::string& message, bool link_flag);
  void send_to_people(const std::vector<std::string>& paths, const std::string& message);
  std::uint32_t send_to(const Recipient& recipient, const std::vector<std::string>& paths,
                        const std::string& message);
  QString shown_name(const Recipient& recipient);
  void say_refused(const QByteArray& path);
  void say_unsendable(const QByteArray& path, const QList<QByteArray>& names, int count);
  void send_waited();
  /// Tells the person what a send still needs (`what`: a panel text).
  void say_missing(const char* what);

  State* state;
  PageIndicator* page_strip;
  SearchField* recipients;
  MessageField* note;
  FilesPanel* file_panel;
  Tab* people;
  Tab* link;
  std::vector<std::uint32_t> last_started;
  // The link flag of a send asked for while the files were being checked.
  std::optional<bool> waiting_send;
};

}  // namespace vorn
