// Every widget that shows a stranger's text (a name, a file name, a link
// title, a reason), read as the screen and assistive tools get it, for each
// of a table of hostile texts: what acts unseen shows as a mark, nothing
// breaks a line that stands alone, each outside text is held in an isolate
// apart from the words around it, and none runs past its bound.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTextDocument>

#include "engine/facade/api.hh"
#include "panel_fixture.hh"
#include "vorn-gui-qt/app/tray_icon.hh"
#include "vorn-gui-qt/hub/models/link_model.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/models/transaction_model.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/hub/state/hub_events.hh"
#include "vorn-gui-qt/hub/state/notices.hh"
#include "vorn-gui-qt/hub/state/transaction_popup.hh"
#include "vorn-gui-qt/panels/lists/link_item.hh"
#include "vorn-gui-qt/panels/lists/transaction_item.hh"
#include "vorn-gui-qt/panels/lists/transaction_list_view.hh"
#include "vorn-gui-qt/panels/recipients/recipient_item.hh"
#include "vorn-gui-qt/panels/send/file_item.hh"
#include "vorn-gui-qt/panels/tray/missing_folder.hh"
#include "vorn-gui-qt/panels/tray/tray_panel.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/texts.hh"
#include "vorn-gui-qt/toolkit/widgets/toggle_button.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"
#include "vorn-gui-qt/toolkit/windows/panel.hh"

namespace {

namespace bfs = boost::filesystem;
namespace plain = vorn::plain_text;
namespace status = vorn::status;
using vorn_test::PanelFixture;

const QString rlo = QChar(plain::right_to_left_override);
const char32_t fsi = plain::first_strong_isolate;
const char32_t pdi = plain::pop_isolate;
const QChar ellipsis(0x2026);

struct Hostile {
  const char* what;
  QString text;
};

QString long_text() {
  return rlo + QStringLiteral("long ") + QStringLiteral("word ").repeated(2000) +
         QStringLiteral("end.txt");
}

const std::vector<Hostile>& hostile_texts() {
  static const std::vector<Hostile> texts = {
      {"an override", QStringLiteral("report") + rlo + QStringLiteral("fdp.exe")},
      {"isolates and a closer of none", QStringLiteral("a\u2066b\u2067c\u2068d\u2069e\u2069f.txt")},
      {"a zero-width space", QStringLiteral("ad\u200Bmin.txt")},
      {"a byte order mark", QStringLiteral("\uFEFFnotes.txt")},
      {"marks, a soft hyphen, a word joiner and a joiner",
       QStringLiteral("x\u200Ey\u200Fz\u061C\u00ADw\u2060v\u200Du.txt")},
      {"line breaks",
       QStringLiteral("FIRSTLINE\nSECONDLINE forged\r\nthird\u2028fourth\u0085.txt")},
      {"ten thousand characters", long_text()},
  };
  return texts;
}

/// One text a widget shows, with what it must hold to.
struct Shown {
  std::string where;
  QString text;
  /// The outside texts in it, as they were handed to the widget.
  QStringList outside;
  /// Words of the interface's own that stand beside them.
  QString words;
  bool one_line = true;
  int bound = 0;
};

/// What a tool tip shows: as rich text only when it looks like it.
QString as_shown(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

QString accessible_name(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(QAccessible::Name) : QString();
}

QString accessible_description(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(QAccessible::Description) : QString();
}

bool acts_unseen(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Other_Format:
    case QChar::Other_Control:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

QString mark(char32_t c) {
  return QString::fromLatin1(vorn::toolkit_texts::mark_pattern)
      .arg(QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

/// A shown text: `words` are the interface's own beside the outside texts.
/// By default as long as one outside text may be (an ellipsis and an
/// isolate's two ends added) and the words.
Shown at(const char* where, const QString& text, const QStringList& outside, const char* words = "",
         bool one_line = true, int bound = 0) {
  const QString own = QString::fromUtf8(words);
  return {
      where,    text,
      outside,  own,
      one_line, bound != 0 ? bound : plain::max_shown_length + 3 + static_cast<int>(own.size())};
}

void expect_sound(const Shown& shown) {
  SCOPED_TRACE(shown.where + ": " + shown.text.left(300).toStdString());
  const QString& text = shown.text;
  EXPECT_LE(text.size(), shown.bound) << "bounded";
  // Only the isolates the helpers put in, each closed, act unseen.
  int depth = 0;
  std::vector<int> depth_at(static_cast<std::size_t>(text.size()), 0);
  for (qsizetype i = 0; i < text.size(); ++i) {
    depth_at[static_cast<std::size_t>(i)] = depth;
    char32_t c = text.at(i).unicode();
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      depth_at[static_cast<std::size_t>(++i)] = depth;
    }
    if (c == fsi) {
      ++depth;
    } else if (c == pdi) {
      --depth;
      ASSERT_GE(depth, 0) << "a closer of no isolate at " << i;
    } else if (c == u'\n') {
      EXPECT_FALSE(shown.one_line) << "a line break at " << i;
    } else {
      EXPECT_FALSE(acts_unseen(c)) << "U+" << std::hex << static_cast<unsigned>(c)
                                   << " shown as it came, at " << std::dec << i;
    }
  }
  EXPECT_EQ(0, depth) << "an isolate left open";
  // The interface's own words stand outside every isolate.
  if (!shown.words.isEmpty()) {
    const qsizetype at = text.indexOf(shown.words);
    ASSERT_GE(at, 0) << "the words \"" << shown.words.toStdString() << "\" are missing";
    for (qsizetype i = at; i < at + shown.words.size(); ++i)
      EXPECT_EQ(0, depth_at[static_cast<std::size_t>(i)]) << "inside an isolate at " << i;
  }
  // What acted unseen shows as its mark, where the text is shown whole.
  if (text.contains(ellipsis)) return;
  for (const QString& outside : shown.outside) {
    for (char32_t c : outside.toUcs4()) {
      if (c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0x85) continue;
      if (acts_unseen(c)) {
        EXPECT_TRUE(text.contains(mark(c))) << "no mark " << mark(c).toStdString();
      }
    }
  }
}

// Deleting one popup may take another along: each is held by a guard.
void clear_popups() {
  std::vector<QPointer<vorn::Popup>> shown;
  for (vorn::Popup* popup : vorn::NotificationStack::instance()->popups())
    shown.emplace_back(popup);
  for (const QPointer<vorn::Popup>& popup : shown) delete popup.data();
}

class OutsideTexts : public PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    clear_popups();
    me = hub->my_id();
  }

  // Someone the hub knows, called `name`.
  void stranger(const QString& name) {
    engine::User record;
    record.id = peer, record.name = name.toStdString(), record.contact = true;
    hub->on_user(record);
  }

  engine::PeerTransaction incoming(std::int32_t state, const QString& file) {
    engine::PeerTransaction r(++id, state, peer, vimo::UUID(), me, vimo::UUID(), 1600000000,
                              {file.toStdString()}, 10, false, "", {}, "");
    r.sender_device = "theirs";
    r.recipient_device = state == status::waiting_acceptance ? "" : hub->device_id();
    return r;
  }

  // A name the file system takes: the start of `text`, within 255 bytes.
  static QString on_disk(const QString& text) {
    QString name = text;
    while (name.toUtf8().size() > 255) name.chop(1);
    return name;
  }

  static QString received(const QString& name) {
    return QString::fromStdString(engine::api::received_name(name.toStdString()));
  }

  // The text of the message popup shown last.
  static QString newest_message() {
    const QList<vorn::Popup*> popups = vorn::NotificationStack::instance()->popups();
    for (auto at = popups.rbegin(); at != popups.rend(); ++at)
      if (auto* message = dynamic_cast<vorn::MessagePopup*>(*at)) return message->text()->text();
    return QString();
  }

  const std::uint32_t peer = 6201;
  std::uint32_t me = 0;
  std::uint32_t id = 9000;
};

TEST_F(OutsideTexts, EveryWidgetShowsAStrangersTextDefused) {
  vorn::TrayIcon tray(vorn::tray_grey);
  vorn::TrayPanel panel(hub.get(), &tray);
  QWidget owner;
  const int tip = plain::max_tip_length + 40;
  const int popup = vorn::MessagePopup::max_text_length + 2;

  // Each place: what it shows of the hostile text `text`.
  using Place = std::function<std::vector<Shown>(const QString& text)>;
  const std::vector<Place> places = {
      // The offer's popup, and the row of the same offer.
      [&](const QString& text) {
        const QString name = QStringLiteral("Eve ") + text;
        stranger(name);
        vorn::TransactionModel model(hub.get(), incoming(status::waiting_acceptance, text));
        vorn::TransactionPopup offer(&model);
        vorn::TransactionItem row(&model);
        const QString file = received(text);
        const int sentence = 2 * vorn::TransactionPopup::max_name_length + 40;
        std::vector<Shown> out = {
            at("the offer popup", offer.text()->text(), {name, file}, " wants to send you ", true,
               sentence),
            at("the offer popup, read out", accessible_name(offer.text()), {name, file},
               " wants to send you ", true, sentence),
            at("the row's name", row.name_label()->text(), {name}),
            at("the row's name, read out", accessible_name(row.name_label()), {name}),
            at("the row's file", row.files_label()->text(), {file}),
            at("the row's file, read out", accessible_name(row.files_label()), {file}),
            at("the row's file tip", as_shown(row.files_label()->toolTip()), {file}, "", false,
               tip),
        };
        if (!offer.text()->toolTip().isEmpty())
          out.push_back(at("the offer popup's tip", as_shown(offer.text()->toolTip()), {name, file},
                           " wants to send you ", true, tip));
        return out;
      },
      // A failed row says the engine's reason, which may hold outside text.
      [&](const QString& text) {
        engine::PeerTransaction failed = incoming(status::failed, QStringLiteral("a.txt"));
        failed.reason = text.toStdString();
        vorn::TransactionModel model(hub.get(), failed);
        vorn::TransactionItem row(&model);
        return std::vector<Shown>{
            at("a failed row's tip", as_shown(row.status_label()->toolTip()), {text},
               "Failed: ", true, tip),
            at("a failed row, read out", accessible_description(row.status_label()), {text},
               "Failed: ", true, tip),
        };
      },
      // The popup at a transfer's end.
      [&](const QString& text) {
        const QString name = QStringLiteral("Eve ") + text;
        stranger(name);
        vorn::TransactionModel model(hub.get(), incoming(status::finished, text));
        const vorn::TransferNotice notice = vorn::transfer_notice(model);
        vorn::MessagePopup shown(notice.title, notice.text, 1000, QPixmap());
        return std::vector<Shown>{at("the popup of a transfer's end", shown.text()->text(),
                                     {name, received(text)}, " from ", true, popup)};
      },
      // The notice of a contact's new profile.
      [&](const QString& text) {
        const QString name = QStringLiteral("Eve ") + text;
        stranger(name);
        vorn::UserNotificationEvent event(peer, "");
        QCoreApplication::sendEvent(hub.get(), &event);
        return std::vector<Shown>{
            at("the new profile's notice", newest_message(), {name}, " has a new profile")};
      },
      // A link's row.
      [&](const QString& text) {
        std::string title = text.toStdString();
        engine::LinkTransaction record(++id, title, 1600000000, boost::none, boost::none, 0, 10,
                                       status::finished, vimo::UUID(), "", "", false);
        vorn::LinkModel model(hub.get(), record);
        vorn::LinkItem row(&model);
        return std::vector<Shown>{
            at("a link's title", row.name_label()->text(), {text}),
            at("a link's title, read out", accessible_name(row.name_label()), {text}),
            at("a link's tip", as_shown(row.name_label()->toolTip()), {text}, "", false, tip),
        };
      },
      // The recipient search's rows: a person, a device, an address.
      [&](const QString& text) {
        const QString name = QStringLiteral("Eve ") + text;
        stranger(name);
        vorn::UserItem person(&hub->user(peer), false);
        vorn::Device device;
        device.name = name;
        vorn::DeviceItem laptop(&hub->me(), device, false);
        const QString address = text + QStringLiteral("@example.com");
        vorn::EmailItem email(address, false);
        return std::vector<Shown>{
            at("a person's row", person.name()->text(), {name}),
            at("a person's toggle, read out", accessible_name(person.toggle_button()), {name},
               "Choose "),
            at("a device's row", laptop.name()->text(), {name}),
            at("a device's toggle, read out", accessible_name(laptop.toggle_button()), {name},
               "Choose "),
            at("an address's row", email.name()->text(), {address}),
        };
      },
      // A file of that name in the send view.
      [&](const QString& text) {
        const QString name = on_disk(text);
        const bfs::path file = make_file(name.toStdString(), 3);
        vorn::FileItem row(bytes(file));
        row.resize(vorn::Panel::panel_width, row.sizeHint().height());
        return std::vector<Shown>{
            at("a file's row", row.name_label()->text(), {name}),
            at("a file's row, read out", accessible_name(&row), {name}),
            at("a file's tip", as_shown(row.name_label()->toolTip()), {name}, "", false, tip),
            at("a file's remove button, read out", accessible_name(row.remove_button()), {name},
               "Remove "),
        };
      },
      // A path handed over by a later start that is not there.
      [&](const QString& text) {
        const QString path = QStringLiteral("/nowhere/") + text;
        const std::vector<QWidget*> before = message_popups();
        panel.add_files({QFile::encodeName(path)});
        const QStringList said = said_since(before);
        return std::vector<Shown>{at("a refused path's notice",
                                     said.isEmpty() ? QString() : said.front(), {path},
                                     " does not exist: it was not added.", true, popup + 40)};
      },
      // The question when the download folder is gone, and the notice of a
      // file the engine set aside.
      [&](const QString& text) {
        const bfs::path folder = scratch / "folders" / on_disk(text).toStdString();
        bfs::create_directories(folder);
        const QString path = QFile::decodeName(QByteArray::fromStdString(folder.string()));
        EXPECT_TRUE(hub->set_download_directory(path));
        vorn::MissingFolderQuestion* question =
            vorn::MissingFolderQuestion::ask(&owner, hub.get(), 0);
        const QString asked = question->text();
        question->reject();
        vorn::notices::show_set_aside({{path, path + QStringLiteral(".corrupt")}});
        return std::vector<Shown>{
            at("the missing folder's question", asked, {path}, ", does not exist.", true, tip),
            at("a set-aside file's notice", newest_message(), {path}, " and moved it aside to ",
               true, popup),
        };
      },
  };

  for (const Hostile& hostile : hostile_texts()) {
    SCOPED_TRACE(hostile.what);
    for (const Place& place : places)
      for (const Shown& shown : place(hostile.text)) expect_sound(shown);
    clear_popups();
  }
}

}  // namespace
