// The send view's files: paths taken from drops and hand-overs as bytes,
// sizes counted off the interface thread, the rows and the files panel.
#include "vorn-gui-qt/panels/send/local_paths.hh"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include <QEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "vorn-gui-qt/panels/send/drop_widgets.hh"
#include "vorn-gui-qt/panels/send/file_item.hh"
#include "vorn-gui-qt/panels/send/file_size.hh"
#include "vorn-gui-qt/panels/send/files_panel.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/animation/collapsing_panel.hh"
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/painting/separator_line.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"

namespace {

using vorn::PathCheck;

// Gives each test a fresh temporary directory, removed with the fixture. Paths are kept as raw
// bytes so that names which are not valid UTF-8 can be made on disk too.
class Scratch : public ::testing::Test {
 protected:
  QByteArray path(const char* name) const { return QFile::encodeName(dir.path()) + "/" + name; }
  QByteArray file(const char* name, std::size_t size) const {
    QByteArray p = path(name);
    // The unnamed stream is closed at the end of this statement, so the file has its full size
    // before the path is returned.
    std::ofstream(p.constData(), std::ios::binary) << std::string(size, 'x');
    return p;
  }
  // mkdir makes one level only, so a parent has to be made first: "top" before "top/sub".
  QByteArray folder(const char* name) const {
    QByteArray p = path(name);
    ::mkdir(p.constData(), 0755);
    return p;
  }
  QTemporaryDir dir;
};

// Every worker of Qt's global pool held busy until `release` (or the end).
class BusyPool {
 public:
  BusyPool() {
    // One blocker is queued for each thread the pool may run. The semaphore starts without
    // permits, so every blocker parks in acquire() and work queued afterwards has to wait for
    // release().
    for (int i = 0; i < pool->maxThreadCount(); ++i)
      blockers.append(QtConcurrent::run(pool, [this] { waiting.acquire(); }));
  }
  // The blockers use the semaphore through this object, so they must all have ended before the
  // members are destroyed. Releasing first is what lets the waits return.
  ~BusyPool() {
    release();
    for (QFuture<void>& blocker : blockers) blocker.waitForFinished();
  }
  void release() {
    // Hands out only the permits not yet given. With 4 blockers the first call gives 4 - 0 = 4 and
    // the destructor's call 4 - 4 = 0, so a test may release early.
    waiting.release(blockers.size() - released);
    released = blockers.size();
  }

 private:
  QThreadPool* pool = QThreadPool::globalInstance();
  QSemaphore waiting;
  QList<QFuture<void>> blockers;
  int released = 0;
};

// Pairs each address with the path bytes it must give; an empty path means that the address names
// no local file.
TEST(LocalPaths, AddressesGiveTheirBytes) {
  struct Row {
    QByteArray address;
    QByteArray path;
  };
  // The scheme matches in either case, the host may be absent, empty or localhost, and the query
  // and fragment are cut off. Escapes are decoded to single bytes without a text conversion, so
  // %FF comes out as the byte 0xff.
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
  // The list mixes CRLF and bare LF endings and holds a comment, a web address and an empty line,
  // none of which may end the reading early or yield an entry.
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
  // The link itself exists and only its target is absent, so the check has to follow links to call
  // this one missing.
  const QByteArray dangling = path("dangling");
  ASSERT_EQ(0, ::symlink(path("nowhere").constData(), dangling.constData()));
  const QByteArray fifo = path("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.constData(), 0600));
  struct Row {
    QByteArray path;
    PathCheck check;
  };
  // The results differ by what a path leads to: a file, a folder or a link to a file passes, a
  // pipe is there but cannot be sent, and a relative or empty path is turned down for its form.
  const Row rows[] = {
      {regular, PathCheck::ok},
      {odd, PathCheck::not_carried},  // the engine keeps chosen paths as text
      {inside, PathCheck::ok},
      {link, PathCheck::ok},
      {dangling, PathCheck::missing},
      {fifo, PathCheck::not_sendable},
      {path("nowhere"), PathCheck::missing},
      {"relative/name", PathCheck::not_absolute},
      {"", PathCheck::not_absolute},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.check, vorn::check_path(row.path)) << row.path.toStdString();
  // A name beyond ASCII is accepted as long as its bytes are valid UTF-8; it is the lone 0xff
  // above that cannot be carried.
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
  // This link leads back to the folder being counted, so a walk that followed inner links would go
  // round in it and count the same files again.
  ASSERT_EQ(0, ::symlink(path("top").constData(), path("top/sub/loop").constData()));
  // 100 + 20 + 3 = 123; the 5000 bytes behind top/link are left out.
  EXPECT_EQ(123, vorn::total_size(top)) << "hidden files count, links inside do not";
  EXPECT_EQ(0, vorn::total_size(path("top/empty")));
  EXPECT_EQ(5000, vorn::total_size(path("top/link"))) << "a link given itself is followed";
  // A path that is not there counts as 0, the same as an empty folder, so the size alone cannot
  // tell the two apart.
  EXPECT_EQ(0, vorn::total_size(path("missing")));
  // The flag is set before the call, so the walk has to look at it before it adds the first file.
  std::atomic<bool> stop(true);
  EXPECT_EQ(0, vorn::total_size(top, &stop)) << "a cancelled count stops";
}

TEST_F(Scratch, AFolderWalkNamesWhatCannotBeSent) {
  const QByteArray top = folder("top");
  file("top/a", 10);
  folder("top/sub");
  file("top/sub/b", 5);
  ASSERT_EQ(0, ::mkfifo(path("top/pipe").constData(), 0600));
  ASSERT_EQ(0, ::mkfifo(path("top/sub/deep-pipe").constData(), 0600));
  // A link to a device or a pipe is refused for what it leads to, and it is named by the link's
  // own path, not by its target.
  ASSERT_EQ(0, ::symlink("/dev/null", path("top/device-link").constData()));
  ASSERT_EQ(0, ::symlink(path("top/pipe").constData(), path("top/pipe-link").constData()));
  // Links the engine sends as links: to a file, to a folder, to nothing.
  ASSERT_EQ(0, ::symlink(path("top/a").constData(), path("top/file-link").constData()));
  ASSERT_EQ(0, ::symlink(path("top/sub").constData(), path("top/folder-link").constData()));
  ASSERT_EQ(0, ::symlink(path("nowhere").constData(), path("top/dangling").constData()));
  // bind() creates the socket's entry in the folder and close() does not remove it, so the walk
  // still finds it there.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray sock_path = path("top/socket");
  // The path must be strictly shorter than the array: the zeroed address then keeps a NUL after
  // the copied bytes. An overlong temporary directory fails here instead of being cut short.
  ASSERT_LT(static_cast<std::size_t>(sock_path.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, sock_path.constData(), static_cast<std::size_t>(sock_path.size()));
  ASSERT_EQ(0, ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  ::close(sock);

  vorn::FolderWalk walk = vorn::walk_folder(top);
  // 10 + 5 = 15: the links add nothing to the size, not even the one to top/a.
  EXPECT_EQ(15, walk.size);
  // complete says that the walk reached its end, not that all it found can be sent; here it is
  // true beside five refusals.
  EXPECT_TRUE(walk.complete);
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  QList<QByteArray> refused = walk.refused;
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ((QList<QByteArray>{"top/device-link", "top/pipe", "top/pipe-link", "top/socket",
                               "top/sub/deep-pipe"}),
            refused);
  EXPECT_EQ(5, walk.refused_count);
  // The names start with the last part of the walked folder, and the slash at the end of the path
  // must not turn that part into an empty one.
  EXPECT_EQ(QList<QByteArray>{"sub/deep-pipe"}, vorn::walk_folder(path("top/sub/")).refused)
      << "a walk of an inner folder names from that folder";

  // Many at once: the first few are named, all are counted.
  folder("pipes");
  for (int i = 0; i < vorn::FolderWalk::max_named + 2; ++i)
    ASSERT_EQ(0,
              ::mkfifo(path("pipes").append("/p").append(QByteArray::number(i)).constData(), 0600));
  walk = vorn::walk_folder(path("pipes"));
  EXPECT_EQ(vorn::FolderWalk::max_named, walk.refused.size());
  EXPECT_EQ(vorn::FolderWalk::max_named + 2, walk.refused_count);

  // A folder that cannot be listed cannot be sent (a user other than root
  // is kept out of it).
  if (::geteuid() != 0) {
    const QByteArray closed = folder("top2");
    folder("top2/closed");
    ASSERT_EQ(0, ::chmod(path("top2/closed").constData(), 0));
    // The closed folder is named in the same list as pipes and sockets, with the walked folder's
    // name in front.
    EXPECT_EQ(QList<QByteArray>{"top2/closed"}, vorn::walk_folder(closed).refused);
    ::chmod(path("top2/closed").constData(), 0700);
  }
}

TEST_F(Scratch, AFolderThatHoldsAPipeIsTakenOutAndNamed) {
  vorn::FilesPanel panel;
  const QByteArray bad = folder("bad");
  file("bad/fine.txt", 4);
  ASSERT_EQ(0, ::mkfifo(path("bad/pipe").constData(), 0600));
  const QByteArray good = folder("good");
  file("good/x", 7);
  const QByteArray plain = file("plain.txt", 3);
  // Both spies are connected before the paths are added, so a signal sent during add_paths() would
  // be seen as well.
  QSignalSpy unsendable(&panel, &vorn::FilesPanel::holds_unsendable);
  QSignalSpy done(&panel, &vorn::FilesPanel::checks_done);
  // The rows stand in the order given as soon as the call returns, before the folders have been
  // checked; the indexes below rely on that.
  panel.add_paths({bad, plain, good});
  EXPECT_TRUE(panel.checking()) << "the folders are walked off the interface thread";
  EXPECT_FALSE(panel.rows()[1]->checking()) << "a file needs no walk";
  EXPECT_EQ(vorn::panel_texts::text(vorn::panel_texts::checking),
            panel.rows()[0]->size_label()->text());
  ASSERT_TRUE(done.wait(10000));
  EXPECT_FALSE(panel.checking());
  // By the time checks_done arrives the bad folder has been reported and its row removed. The
  // signal carries the folder's path as bytes and then the names refused inside it.
  ASSERT_EQ(1, unsendable.size());
  EXPECT_EQ(bad, unsendable[0][0].toByteArray());
  EXPECT_EQ(QList<QByteArray>{"bad/pipe"}, unsendable[0][1].value<QList<QByteArray>>());
  EXPECT_EQ((QList<QByteArray>{plain, good}), panel.paths()) << "only the bad folder went";
}

TEST_F(Scratch, ACheckThatRunsOutOfTimeHoldsNothingUp) {
  const QByteArray top = folder("slow");
  file("slow/a", 1000);
  // Every worker of the pool is busy: the walk cannot even start.
  BusyPool busy;
  vorn::FileItem row(top, nullptr, 1);
  EXPECT_TRUE(row.checking());
  QSignalSpy checked(&row, &vorn::FileItem::checked);
  QSignalSpy counted(&row, &vorn::FileItem::size_counted);
  // The workers are still blocked, so this signal cannot come from a finished walk: the row itself
  // has given up waiting.
  ASSERT_TRUE(checked.wait(10000));
  EXPECT_FALSE(row.checking());
  EXPECT_FALSE(row.walk().complete);
  EXPECT_EQ(vorn::panel_texts::text(vorn::panel_texts::check_gave_up), row.toolTip());
  // The queued walk gets its worker only now, after the row gave up. It stops before counting, so
  // the label says at least 0 bytes although the folder holds 1000.
  busy.release();
  ASSERT_TRUE(counted.wait(10000));
  EXPECT_EQ(vorn::panel_texts::text(vorn::panel_texts::at_least).arg(vorn::format_byte_size(0)),
            row.size_label()->text())
      << "the walk stopped at once: what it counted, and that there may be more";
  EXPECT_EQ(1, checked.size()) << "the check ends once";
}

TEST_F(Scratch, AFolderIsCountedOffTheInterfaceThread) {
  const QByteArray top = folder("big");
  file("big/a", 1000);
  file("big/b", 234);
  // Every worker of the pool is busy: the row must not wait for one.
  BusyPool busy;
  auto row = std::make_unique<vorn::FileItem>(top);
  EXPECT_FALSE(row->size_known()) << "built without counting";
  EXPECT_EQ(QStringLiteral("big"), row->name());
  // The spy is connected while the workers are still blocked, so the count cannot be reported
  // before anyone listens.
  QSignalSpy counted(row.get(), &vorn::FileItem::size_counted);
  busy.release();
  ASSERT_TRUE(counted.wait(10000));
  // 1000 + 234 = 1234, the sum of the two files in the folder.
  EXPECT_EQ(1234, row->size());
  EXPECT_EQ(vorn::format_byte_size(1234), row->size_label()->text());
}

TEST_F(Scratch, ARowNamesItsLastPartAndAsksToGo) {
  vorn::FileItem row(file("report.pdf", 10));
  // The size is counted in the background, so it has to be waited for before size() is compared.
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
  // The signal carries the full path in bytes, not the shown name, which two rows from different
  // folders could share.
  EXPECT_EQ(row.path(), asked.at(1).at(0).toByteArray());
  // This folder is never made on disk: a row can be built for a path that is not there, and its
  // name is what follows the last slash.
  vorn::FileItem trailing(path("folder/"));
  EXPECT_EQ(QString(), trailing.name()) << "a trailing separator leaves an empty name";
}

// Rows that come after the first (a drop of several, or files handed over
// while one is listed, before the panel was shown) open the list to them,
// up to its most rows.
TEST_F(Scratch, TheListOpensToEveryRowAddedUpToItsMost) {
  const QByteArray first = file("first", 1);
  // With the first file this makes four rows in all, so raising max_rows above 4 would need more
  // paths here for the last wait to succeed.
  const QList<QByteArray> later{file("second", 2), folder("third"), file("fourth", 4)};
  for (const bool before_shown : {false, true}) {
    SCOPED_TRACE(before_shown ? "the first row added before the panel shows"
                              : "the first rows of a drop");
    vorn::FilesPanel panel;
    if (before_shown) {
      panel.add_file(first);
      panel.show();
      // Waits for the first opening to finish, so that the next row meets a list that is already
      // open and has to make it grow again.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return panel.list_box()->state() == vorn::CollapsingPanel::Open; }, 5000));
      panel.add_paths(later.mid(0, 1));
    } else {
      panel.show();
      panel.add_paths({first, later[0]});
    }
    // The division drops a row that is only partly open: a list one and a half rows high counts as
    // 1. The height changes over time, which is why the callers poll this.
    const auto rows_shown = [&] { return panel.list()->height() / vorn::FileItem::row_height; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows_shown() == 2; }, 5000)) << rows_shown();
    panel.add_paths(later.mid(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows_shown() == vorn::FilesPanel::max_rows; }, 5000))
        << rows_shown();
  }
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
  // Waiting for the sizes and then refreshing the summary by hand keeps the text below independent
  // of when the rows' signals are handled.
  panel.update_summary();
  EXPECT_EQ(QStringLiteral("1 file, 100 B"), panel.summary()->resting_text());

  // Only b is new here. a keeps its first place although this call names it last.
  panel.add_paths({b, a});
  ASSERT_EQ((QList<QByteArray>{a, b}), panel.paths()) << "in the order added";
  for (const auto& row : panel.rows()) row->wait_for_size();
  panel.update_summary();
  EXPECT_EQ(QStringLiteral("1 folder and 1 file, 150 B"), panel.summary()->resting_text())
      << "a folder shows as a folder, its size counting what it holds";
  // 100 bytes in a.txt and 50 in b/inner.
  EXPECT_EQ(150, panel.total_size());

  QSignalSpy refused(&panel, &vorn::FilesPanel::refused);
  panel.add_file(file("odd-\xff", 1));
  EXPECT_EQ(1, refused.size()) << "a chosen name must be text";
  EXPECT_EQ(2, panel.paths().size());

  // Removing a path that is not listed does nothing and sends no signal.
  panel.remove_file("/not/listed");
  EXPECT_EQ(0, removed.size());
  panel.rows().front()->remove_button()->click();
  EXPECT_EQ((QList<QByteArray>{b}), panel.paths());
  panel.remove_file(b);
  EXPECT_TRUE(panel.empty());
  // One signal came from the row's button and one from remove_file(), so both ways out are
  // reported alike.
  EXPECT_EQ(2, removed.size());
  EXPECT_TRUE(panel.drop_area()->isVisible()) << "the last one gone, the drop area is back";
  EXPECT_FALSE(panel.summary()->isVisible());
  EXPECT_FALSE(panel.list_separator()->isVisible());

  panel.add_paths({a, b});
  panel.clear();
  EXPECT_TRUE(panel.empty());
  EXPECT_TRUE(panel.list()->widgets().isEmpty());
  EXPECT_TRUE(panel.drop_area()->isVisible());
  // update_summary() is not called here, so clear() has to bring the text up to date by itself.
  EXPECT_EQ(QStringLiteral("No files"), panel.summary()->resting_text());
}

TEST(FilesSummary, FoldersAndFilesAreNamedApart) {
  struct Case {
    int folders;
    int files;
    const char* said;
  };
  // The cases cover one and several of each kind, and a kind with none is left out of the text.
  // Nothing at all, "No files", is tested on the panel instead.
  for (const Case& c : {Case{1, 0, "1 folder"}, Case{0, 1, "1 file"}, Case{2, 0, "2 folders"},
                        Case{0, 3, "3 files"}, Case{1, 1, "1 folder and 1 file"},
                        Case{2, 5, "2 folders and 5 files"}})
    EXPECT_EQ(QString::fromUtf8(c.said), vorn::listed_text(c.folders, c.files)) << c.said;
}

TEST(DropWidgets, TheDropAreaFramesAndClicks) {
  vorn::DropArea area;
  area.resize(320, 180);
  // A QRect made from two points includes both corners. In a 320 x 180 area the last pixel is
  // (319, 179), so 319 - 305 and 179 - 165 leave the same 14 pixels free as at the top left.
  EXPECT_EQ(QRect(QPoint(14, 14), QPoint(305, 165)), area.frame());
  QSignalSpy clicked(&area, &vorn::DropZone::clicked);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(&area, &enter);
  EXPECT_TRUE(area.highlighted());
  // No press is sent before the release, so the release alone has to count as the click.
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
  // The event goes straight to the label, so the summary need not be shown for the hint to appear.
  QCoreApplication::sendEvent(summary.text_label(), &enter);
  EXPECT_NE(QStringLiteral("2 files, 3 kB"), summary.text_label()->text());
  // The text changes while the hint is up. The new text must be kept and come back when the
  // pointer leaves, not the one the hint replaced.
  summary.set_text(QStringLiteral("3 files, 4 kB"), true);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(summary.text_label(), &leave);
  EXPECT_EQ(QStringLiteral("3 files, 4 kB"), summary.text_label()->text());
}

}  // namespace
