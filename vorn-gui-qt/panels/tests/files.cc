// The send view's files: paths taken from drops and hand-overs as bytes,
// sizes counted off the interface thread, the rows and the files panel.
#include "vorn-gui-qt/panels/send/local_paths.hh"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <QEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "vorn-gui-qt/panels/send/drop_widgets.hh"
#include "vorn-gui-qt/panels/send/file_item.hh"
#include "vorn-gui-qt/panels/send/file_size.hh"
#include "vorn-gui-qt/panels/send/files_panel.hh"
#include "vorn-gui-qt/toolkit/animation/collapsing_panel.hh"
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/painting/separator_line.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"

namespace {

using vorn::PathCheck;

class Scratch : public ::testing::Test {
 protected:
  QByteArray path(const char* name) const { return QFile::encodeName(dir.path()) + "/" + name; }
  QByteArray file(const char* name, std::size_t size) const {
    QByteArray p = path(name);
    std::ofstream(p.constData(), std::ios::binary) << std::string(size, 'x');
    return p;
  }
  QByteArray folder(const char* name) const {
    QByteArray p = path(name);
    ::mkdir(p.constData(), 0755);
    return p;
  }
  QTemporaryDir dir;
};

TEST(LocalPaths, AddressesGiveTheirBytes) {
  struct Row {
    QByteArray address;
    QByteArray path;
  };
  const Row rows[] = {
      {"file:///tmp/a%20b", "/tmp/a b"},
      {"file://localhost/tmp/x", "/tmp/x"},
      {"FILE:///tmp/c", "/tmp/c"},
      {"file:/tmp/y", "/tmp/y"},
      {"file:///tmp/%FF%FEname", "/tmp/\xff\xfename"},  // not UTF-8: whole
      {"file:///tmp/caf%C3%A9", "/tmp/caf\xc3\xa9"},
      {"file:///tmp/q?x=1#y", "/tmp/q"},
      {"file:///tmp/100%", "/tmp/100%"},  // a lone '%' stays
      {"file:///tmp/%00x", ""},           // a NUL cannot be a name
      {"file://elsewhere/tmp/z", ""},     // another host
      {"https://example.com/a", ""},
      {"file:relative", ""},
      {"", ""},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.path, vorn::local_path_of(row.address)) << row.address.toStdString();
}

TEST(LocalPaths, AUriListKeepsOrderAndSkipsTheRest) {
  QMimeData data;
  data.setData(QStringLiteral("text/uri-list"),
               "# a comment\r\nfile:///one\r\nhttps://example.com/x\r\n\r\nfile:///t%FFwo\n");
  EXPECT_EQ((QList<QByteArray>{"/one",
                               "/t\xff"
                               "wo"}),
            vorn::local_paths(&data));
  EXPECT_TRUE(vorn::has_local_path(&data));
  QMimeData web;
  web.setData(QStringLiteral("text/uri-list"), "https://example.com/x\r\n");
  EXPECT_FALSE(vorn::has_local_path(&web));
  QMimeData text;
  text.setText(QStringLiteral("/etc/passwd"));
  EXPECT_FALSE(vorn::has_local_path(&text)) << "plain text is not a file";
}

TEST_F(Scratch, HandedPathsAreChecked) {
  const QByteArray regular = file("plain.txt", 3);
  const QByteArray odd = file("odd-\xff.txt", 3);
  const QByteArray inside = folder("inside");
  const QByteArray link = path("link");
  ASSERT_EQ(0, ::symlink(regular.constData(), link.constData()));
  const QByteArray dangling = path("dangling");
  ASSERT_EQ(0, ::symlink(path("nowhere").constData(), dangling.constData()));
  const QByteArray fifo = path("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.constData(), 0600));
  struct Row {
    QByteArray path;
    PathCheck check;
  };
  const Row rows[] = {
      {regular, PathCheck::ok},
      {odd, PathCheck::not_carried},  // the engine keeps chosen paths as text
      {inside, PathCheck::ok},
      {link, PathCheck::ok},
      {dangling, PathCheck::missing},
      {fifo, PathCheck::missing},
      {path("nowhere"), PathCheck::missing},
      {"relative/name", PathCheck::not_absolute},
      {"", PathCheck::not_absolute},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.check, vorn::check_path(row.path)) << row.path.toStdString();
  EXPECT_EQ(PathCheck::ok, vorn::check_path(file("caf\xc3\xa9.txt", 1)));
  // As text from Qt the odd name lost its byte and cannot be found again.
  EXPECT_EQ(PathCheck::not_carried, vorn::check_path(QFile::decodeName(odd)));
  EXPECT_EQ(PathCheck::ok, vorn::check_path(QFile::decodeName(regular)));
}

TEST_F(Scratch, TotalSizeCountsFilesBelowAFolder) {
  const QByteArray top = folder("top");
  file("top/a", 100);
  file("top/.hidden", 20);
  folder("top/sub");
  file("top/sub/b", 3);
  folder("top/empty");
  const QByteArray outside = file("outside", 5000);
  ASSERT_EQ(0, ::symlink(outside.constData(), path("top/link").constData()));
  ASSERT_EQ(0, ::symlink(path("top").constData(), path("top/sub/loop").constData()));
  EXPECT_EQ(123, vorn::total_size(top)) << "hidden files count, links inside do not";
  EXPECT_EQ(0, vorn::total_size(path("top/empty")));
  EXPECT_EQ(5000, vorn::total_size(path("top/link"))) << "a link given itself is followed";
  EXPECT_EQ(0, vorn::total_size(path("missing")));
  std::atomic<bool> stop(true);
  EXPECT_EQ(0, vorn::total_size(top, &stop)) << "a cancelled count stops";
}

TEST_F(Scratch, AFolderIsCountedOffTheInterfaceThread) {
  const QByteArray top = folder("big");
  file("big/a", 1000);
  file("big/b", 234);
  // Every worker of the pool is busy: the row must not wait for one.
  QThreadPool* pool = QThreadPool::globalInstance();
  QSemaphore release;
  QList<QFuture<void>> blockers;
  for (int i = 0; i < pool->maxThreadCount(); ++i)
    blockers.append(QtConcurrent::run(pool, [&release] { release.acquire(); }));
  auto row = std::make_unique<vorn::FileItem>(top);
  EXPECT_FALSE(row->size_known()) << "built without counting";
  EXPECT_EQ(QStringLiteral("big"), row->name());
  QSignalSpy counted(row.get(), &vorn::FileItem::size_counted);
  release.release(pool->maxThreadCount());
  ASSERT_TRUE(counted.wait(10000));
  EXPECT_EQ(1234, row->size());
  EXPECT_EQ(vorn::format_byte_size(1234), row->size_label()->text());
  for (QFuture<void>& blocker : blockers) blocker.waitForFinished();
}

TEST_F(Scratch, ARowNamesItsLastPartAndAsksToGo) {
  vorn::FileItem row(file("report.pdf", 10));
  row.wait_for_size();
  EXPECT_EQ(QStringLiteral("report.pdf"), row.name());
  EXPECT_EQ(vorn::plain_text::tool_tip(QStringLiteral("report.pdf")), row.name_label()->toolTip());
  EXPECT_EQ(Qt::PlainText, row.name_label()->textFormat());
  EXPECT_EQ(10, row.size());
  EXPECT_EQ(vorn::FileItem::row_height, row.height());
  QSignalSpy asked(&row, &vorn::FileItem::remove_requested);
  row.remove_button()->click();
  row.remove_button()->click();
  ASSERT_EQ(2, asked.size()) << "every click asks; the row stays";
  EXPECT_EQ(row.path(), asked.at(1).at(0).toByteArray());
  vorn::FileItem trailing(path("folder/"));
  EXPECT_EQ(QString(), trailing.name()) << "a trailing separator leaves an empty name";
}

TEST_F(Scratch, TheFilesPanelListsEachPathOnce) {
  vorn::FilesPanel panel;
  panel.show();
  QSignalSpy added(&panel, &vorn::FilesPanel::file_added);
  QSignalSpy removed(&panel, &vorn::FilesPanel::file_removed);
  EXPECT_TRUE(panel.drop_area()->isVisible());
  EXPECT_FALSE(panel.summary()->isVisible());

  const QByteArray a = file("a.txt", 100);
  const QByteArray b = folder("b");
  file("b/inner", 50);
  panel.add_file(a);
  panel.add_file(a);
  EXPECT_EQ(1, added.size()) << "a duplicate is dropped silently";
  EXPECT_FALSE(panel.drop_area()->isVisible());
  EXPECT_TRUE(panel.summary()->isVisible());
  EXPECT_TRUE(panel.list_separator()->isVisible());
  for (const auto& row : panel.rows()) row->wait_for_size();
  panel.update_summary();
  EXPECT_EQ(QStringLiteral("1 file, 100 B"), panel.summary()->resting_text());

  panel.add_paths({b, a});
  ASSERT_EQ((QList<QByteArray>{a, b}), panel.paths()) << "in the order added";
  for (const auto& row : panel.rows()) row->wait_for_size();
  panel.update_summary();
  EXPECT_EQ(QStringLiteral("1 folder and 1 file, 150 B"), panel.summary()->resting_text())
      << "a folder shows as a folder, its size counting what it holds";
  EXPECT_EQ(150, panel.total_size());

  QSignalSpy refused(&panel, &vorn::FilesPanel::refused);
  panel.add_file(file("odd-\xff", 1));
  EXPECT_EQ(1, refused.size()) << "a chosen name must be text";
  EXPECT_EQ(2, panel.paths().size());

  panel.remove_file("/not/listed");
  EXPECT_EQ(0, removed.size());
  panel.rows().front()->remove_button()->click();
  EXPECT_EQ((QList<QByteArray>{b}), panel.paths());
  panel.remove_file(b);
  EXPECT_TRUE(panel.empty());
  EXPECT_EQ(2, removed.size());
  EXPECT_TRUE(panel.drop_area()->isVisible()) << "the last one gone, the drop area is back";
  EXPECT_FALSE(panel.summary()->isVisible());
  EXPECT_FALSE(panel.list_separator()->isVisible());

  panel.add_paths({a, b});
  panel.clear();
  EXPECT_TRUE(panel.empty());
  EXPECT_TRUE(panel.list()->widgets().isEmpty());
  EXPECT_TRUE(panel.drop_area()->isVisible());
  EXPECT_EQ(QStringLiteral("No files"), panel.summary()->resting_text());
}

TEST(FilesSummary, FoldersAndFilesAreNamedApart) {
  struct Case {
    int folders;
    int files;
    const char* said;
  };
  for (const Case& c : {Case{1, 0, "1 folder"}, Case{0, 1, "1 file"}, Case{2, 0, "2 folders"},
                        Case{0, 3, "3 files"}, Case{1, 1, "1 folder and 1 file"},
                        Case{2, 5, "2 folders and 5 files"}})
    EXPECT_EQ(QString::fromUtf8(c.said), vorn::listed_text(c.folders, c.files)) << c.said;
}

TEST(DropWidgets, TheDropAreaFramesAndClicks) {
  vorn::DropArea area;
  area.resize(320, 180);
  EXPECT_EQ(QRect(QPoint(14, 14), QPoint(305, 165)), area.frame());
  QSignalSpy clicked(&area, &vorn::DropZone::clicked);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(&area, &enter);
  EXPECT_TRUE(area.highlighted());
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&area, &release);
  EXPECT_EQ(1, clicked.size());
  EXPECT_FALSE(area.highlighted()) << "a click clears the highlight";
}

TEST(DropWidgets, TheSummaryShowsAHintUnderThePointer) {
  vorn::FilesSummary summary;
  summary.set_text(QStringLiteral("2 files, 3 kB"), true);
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(summary.text_label(), &enter);
  EXPECT_NE(QStringLiteral("2 files, 3 kB"), summary.text_label()->text());
  summary.set_text(QStringLiteral("3 files, 4 kB"), true);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(summary.text_label(), &leave);
  EXPECT_EQ(QStringLiteral("3 files, 4 kB"), summary.text_label()->text());
}

}  // namespace
