/*
 * Drives panels the way a user and a desktop would, by sending drag, drop and key events straight
 * to a widget. For a drop, a path goes through bytes, address_of and uri_list, and the result is
 * handed to drag_and_drop. Popups are checked by difference: message_popups is read before the
 * action and its answer given to said_since afterwards.
 */
#include "panel_fixture.hh"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QTest>

#include <QApplication>

#include "vimo/core/environment.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"

namespace vorn_test {

namespace bfs = boost::filesystem;

void PanelFixture::SetUp() {
  HubFixture::SetUp();
  sign_up_alice();
}

void PanelFixture::sign_in_again() {
  make_hub();
  // Zero means no answer yet, so the wait below ends at the first non-zero code; 1 is the code of
  // a successful sign-in.
  int status = 0;
  QObject::connect(hub.get(), &vorn::State::log_in_finished,
                   [&status](int code) { status = code; });
  hub->log_in(alice, alice_password);
  // A failed ASSERT returns from this function only: load() is skipped, but the calling test runs
  // on.
  ASSERT_TRUE(wait_until([&] { return status != 0; })) << "the sign-in never answered";
  ASSERT_EQ(1, status);
  load();
}

QByteArray PanelFixture::bytes(const bfs::path& path) {
  return QByteArray::fromStdString(path.string());
}

bfs::path PanelFixture::make_folder(const std::string& name, int files, std::size_t size) {
  bfs::path folder = scratch / name;
  bfs::create_directories(folder);
  for (int i = 0; i < files; ++i) {
    bfs::path file = make_file(name + "-" + std::to_string(i) + ".bin", size);
    // Moved in after being made, so "drawings" with 4 files ends up holding drawings-0.bin to
    // drawings-3.bin.
    bfs::rename(file, folder / file.filename());
  }
  return folder;
}

QByteArray PanelFixture::address_of(const QByteArray& path) {
  return "file://" + path.toPercentEncoding("/");
}

std::unique_ptr<QMimeData> PanelFixture::uri_list(const QList<QByteArray>& addresses) {
  auto data = std::make_unique<QMimeData>();
  QByteArray list;
  for (const QByteArray& address : addresses) list += address + "\r\n";
  data->setData(QStringLiteral("text/uri-list"), list);
  return data;
}

bool PanelFixture::drag_and_drop(QWidget* target, QMimeData* data) {
  const QPoint at(target->width() / 2, target->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  // Starts out refused, so only a handler's own acceptance counts below.
  enter.ignore();
  QCoreApplication::sendEvent(target, &enter);
  const bool accepted = enter.isAccepted();
  if (!accepted) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  return true;
}

void PanelFixture::key(QWidget* target, int code, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(target, static_cast<Qt::Key>(code), modifiers);
}

std::vector<QWidget*> PanelFixture::message_popups() {
  std::vector<QWidget*> found;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (dynamic_cast<vorn::MessagePopup*>(widget) != nullptr) found.push_back(widget);
  return found;
}

QStringList PanelFixture::said_since(const std::vector<QWidget*>& before) {
  QStringList texts;
  for (QWidget* widget : message_popups()) {
    // Pointers in `before` are only compared, never followed, so popups deleted meanwhile do no
    // harm.
    if (std::find(before.begin(), before.end(), widget) != before.end()) continue;
    auto* popup = static_cast<vorn::MessagePopup*>(widget);
    texts.append((popup->title() ? popup->title()->text() + QStringLiteral(": ") : QString()) +
                 popup->text()->text());
  }
  return texts;
}

void PanelFixture::settle(int ms) {
  // The condition never holds, so the full time passes.
  wait_until([] { return false; }, std::chrono::milliseconds(ms));
}

}  // namespace vorn_test
