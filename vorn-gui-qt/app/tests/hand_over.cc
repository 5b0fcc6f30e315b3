// The hand-over messages on the wire.
#include "vorn-gui-qt/app/start/hand_over.hh"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include "vorn-gui-qt/app/errors.hh"
#include "vorn-gui-qt/app/limits.hh"
#include "vorn-gui-qt/app/start/start_options.hh"

namespace {

using vorn::HandOver;

// With -1, QByteArray measures up to the first NUL. Texts with a NUL inside are therefore built
// with an explicit size elsewhere in these tests.
QByteArray bytes(const char* text, int size = -1) { return QByteArray(text, size); }

// Path bytes that a text-based format would spoil: markup, quotes, line ends, control bytes and
// invalid UTF-8. The empty item tests a length of zero, the last one a long path.
const std::vector<QByteArray> hostile_paths = {
    bytes("/home/ada/plain"),
    bytes("/tmp/a<b<c"),
    bytes("/tmp/with space and \"quotes\""),
    bytes("/tmp/new\nline\r\n"),
    bytes("/tmp/\xff\xfe not UTF-8 \xc3"),
    bytes("\x01\x02control"),
    QByteArray(),
    QByteArray(4096, 'x'),
};

// Covers messages with no items, one item and many. Two tests compare against a second call, so
// the list must come out the same each time.
std::vector<HandOver> samples() {
  return {{HandOver::Kind::show, {}},
          {HandOver::Kind::add, hostile_paths},
          {HandOver::Kind::link, {bytes("/one")}},
          {HandOver::Kind::forwarded, {bytes("CODE-\xc3\xa9")}},
          {HandOver::Kind::sign_out, {}}};
}

TEST(HandOver, MessagesComeBackWholeInOnePieceOrByteByByte) {
  for (const HandOver& message : samples()) {
    const QByteArray frame = vorn::encode(message);
    vorn::HandOverReader whole;
    whole.feed(frame);
    ASSERT_TRUE(whole.has_message());
    EXPECT_EQ(whole.take(), message);
    // take must remove the message, not just copy it.
    EXPECT_FALSE(whole.has_message());

    vorn::HandOverReader trickle;
    for (char c : frame) {
      // Checked before each byte goes in, the last included: a message may not be announced while
      // even one byte is missing.
      EXPECT_FALSE(trickle.has_message());
      trickle.feed(QByteArray(1, c));
    }
    ASSERT_TRUE(trickle.has_message());
    EXPECT_EQ(trickle.take(), message);
    // Nothing of the frame may stay in the buffer, or it would be read as the start of the next
    // one.
    EXPECT_EQ(trickle.pending(), 0u);
  }
}

TEST(HandOver, FramesBackToBackStayApart) {
  QByteArray stream;
  for (const HandOver& message : samples()) stream += vorn::encode(message);
  vorn::HandOverReader reader;
  // The cut falls inside the first frame: a show message is 4 length bytes, 1 kind byte and 4
  // count bytes, 9 in all. The second feed then completes that frame and brings several more at
  // once.
  reader.feed(stream.left(7));
  reader.feed(stream.mid(7));
  for (const HandOver& message : samples()) {
    ASSERT_TRUE(reader.has_message());
    EXPECT_EQ(reader.take(), message);
  }
  EXPECT_FALSE(reader.has_message());
}

// Builds a frame by hand, so that broken ones can be made which encode would not produce. The
// big-endian length covers the payload without its own 4 bytes: a 10-byte payload gives 00 00 00
// 0a.
QByteArray frame_of(const QByteArray& payload) {
  char length[4];
  qToBigEndian(static_cast<quint32>(payload.size()), length);
  return QByteArray(length, 4) + payload;
}

// An item has the same layout one level down: item("a") is 00 00 00 01 61.
QByteArray item(const QByteArray& text) {
  char length[4];
  qToBigEndian(static_cast<quint32>(text.size()), length);
  return QByteArray(length, 4) + text;
}

// A bare 32-bit number with nothing behind it. The rows below use it as an item count, as an item
// length and as a frame length.
QByteArray count(quint32 n) {
  char bytes[4];
  qToBigEndian(n, bytes);
  return QByteArray(bytes, 4);
}

// A payload is a kind byte, an item count and the items. The oversize row sends just a frame
// length, so it must be refused before any payload arrives; the row with too many items likewise
// has no items behind its count. "Item past the end" announces 50 bytes and brings 3.
TEST(HandOver, BrokenFramesAreRefusedAndEndTheConnection) {
  const struct {
    const char* what;
    QByteArray stream;
  } rows[] = {
      {"over the size limit", count(vorn::limits::hand_over_bytes_max + 1)},
      {"unknown kind", frame_of(QByteArray(1, '\x09') + count(0))},
      {"short head", frame_of(QByteArray(1, '\x01'))},
      {"too many items",
       frame_of(QByteArray(1, '\x01') + count(vorn::limits::hand_over_paths_max + 1))},
      {"item past the end", frame_of(QByteArray(1, '\x01') + count(1) + count(50) + "abc")},
      {"missing item", frame_of(QByteArray(1, '\x01') + count(2) + item("a"))},
      {"bytes after the items", frame_of(QByteArray(1, '\x01') + count(1) + item("a") + "zz")},
      {"NUL in a path", frame_of(QByteArray(1, '\x01') + count(1) + item(QByteArray("a\0b", 3)))},
      {"show with items", frame_of(QByteArray(1, '\x00') + count(1) + item("a"))},
      {"sign-out with items", frame_of(QByteArray(1, '\x04') + count(1) + item("a"))},
      {"two forwarded values", frame_of(QByteArray(1, '\x03') + count(2) + item("a") + item("b"))},
  };
  for (const auto& row : rows) {
    vorn::HandOverReader reader;
    EXPECT_THROW(reader.feed(row.stream), vorn::HandOverError) << row.what;
    EXPECT_FALSE(reader.has_message()) << row.what;
    // A refused reader stays refused, even for a valid frame: after a broken one there is no
    // telling where the next begins.
    EXPECT_THROW(reader.feed(vorn::encode({HandOver::Kind::show, {}})), vorn::HandOverError)
        << row.what << ": the connection goes on";
  }
}

TEST(HandOver, PathsThatCannotBeCarriedAreRefusedBeforeSending) {
  EXPECT_THROW(vorn::encode({HandOver::Kind::add, {QByteArray("a\0b", 3)}}), vorn::HandOverError);
  HandOver huge{HandOver::Kind::add, {}};
  // One item above the limit, with tiny items, so that the count and not the size is what fails.
  huge.items.assign(vorn::limits::hand_over_paths_max + 1, QByteArray("p"));
  EXPECT_THROW(vorn::encode(huge), vorn::HandOverError);
  HandOver heavy{HandOver::Kind::add, {}};
  // Three items of half the byte limit come to about one and a half times the limit, while three
  // is a small count that encode accepts elsewhere.
  heavy.items.assign(3, QByteArray(vorn::limits::hand_over_bytes_max / 2, 'x'));
  EXPECT_THROW(vorn::encode(heavy), vorn::HandOverError);
}

TEST(HandOver, AStartHandsOverItsRequestThenItsForwardedValue) {
  // A start without options still sends something: the plain request to show.
  EXPECT_EQ(vorn::hand_over_messages(nullptr), (std::vector<HandOver>{{HandOver::Kind::show, {}}}));

  vorn::StartOptions startup_only;
  // A start-up value is not handed over, so this start sends the same as one without options.
  startup_only.startup_value = QStringLiteral("for the engine");
  EXPECT_EQ(vorn::hand_over_messages(&startup_only),
            (std::vector<HandOver>{{HandOver::Kind::show, {}}}));

  // One start can yield several messages, and their order matters: the paths go first, the
  // forwarded value after them.
  vorn::StartOptions both({"/a", "/b<c"});
  both.link = true;
  both.forwarded_value = QStringLiteral("CODE");
  EXPECT_EQ(vorn::hand_over_messages(&both),
            (std::vector<HandOver>{{HandOver::Kind::link, {bytes("/a"), bytes("/b<c")}},
                                   {HandOver::Kind::forwarded, {bytes("CODE")}}}));

  // The sign-out comes last: the files a start hands over reach the
  // session they were meant for.
  vorn::StartOptions leaving({"/a"});
  leaving.add = true;
  leaving.sign_out = true;
  EXPECT_EQ(vorn::hand_over_messages(&leaving),
            (std::vector<HandOver>{{HandOver::Kind::add, {bytes("/a")}},
                                   {HandOver::Kind::sign_out, {}}}));
}

// An absolute path is kept and a folder's trailing slash is not doubled. ".." stays in place,
// because removing it as text could name another file when a folder is a symbolic link. With no
// folder known the path is left relative.
TEST(HandOver, ARelativePathIsMadeWholeFromTheStartsWorkingFolder) {
  struct Case {
    const char* path;
    const char* folder;
    const char* whole;
  };
  for (const Case& c :
       {Case{"note.txt", "/home/ada", "/home/ada/note.txt"},
        Case{"../b/c", "/home/ada/", "/home/ada/../b/c"},
        Case{"/etc/hosts", "/home/ada", "/etc/hosts"}, Case{"x", "/", "/x"}, Case{"x", "", "x"}})
    EXPECT_EQ(vorn::whole_path(bytes(c.path), bytes(c.folder)), bytes(c.whole)) << c.path;

  // The same rule through hand_over_messages, with the real working folder: the receiving instance
  // may run in a different one, where "note.txt" would mean another file.
  vorn::StartOptions relative({"note.txt"});
  relative.add = true;
  const std::vector<HandOver> sent = vorn::hand_over_messages(&relative);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].items.size(), 1u);
  EXPECT_EQ(sent[0].items[0],
            QFile::encodeName(QDir::current().absoluteFilePath(QStringLiteral("note.txt"))));
}

}  // namespace
