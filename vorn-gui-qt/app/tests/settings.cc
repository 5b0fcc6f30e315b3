// The settings store on a real INI file.
#include "vorn-gui-qt/app/storage/settings.hh"

#include <sys/stat.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vimo/core/assert.hh"
#include "vorn-gui-qt/toolkit/meta/watched_value.hh"

namespace {

// Runs the settings store against real INI files and checks what a later store, or the file system
// itself, finds there. The fixture points Qt's user-scope INI path at a temporary folder, so
// organization "org" and application "app" end up in org/app.ini below it. Cookie and its stream
// operators stand for a custom type kept inside a QVariant. Cases about persistence close one
// store before opening the next, since the second must work from what the first left on disk. A
// small separate case covers the change hook of WatchedValue.
struct Cookie {
  QByteArray name;
  qint64 expiry = 0;
  // Both fields count, so a name cut short at its zero byte would be noticed.
  bool operator==(const Cookie& other) const {
    return name == other.name && expiry == other.expiry;
  }
};

// The stream carries no field names, so the order here must match the order in which operator>>
// reads.
QDataStream& operator<<(QDataStream& out, const Cookie& cookie) {
  return out << cookie.name << cookie.expiry;
}
// A QByteArray is streamed with its length, so a zero byte inside the name does not end it.
QDataStream& operator>>(QDataStream& in, Cookie& cookie) {
  return in >> cookie.name >> cookie.expiry;
}

}  // namespace

Q_DECLARE_METATYPE(Cookie)

namespace {

// A failed stat gives 0, which equals none of the modes expected below. The mask drops the file
// type and keeps the permission bits: a regular file of mode 0100600 gives 0600.
mode_t mode_of(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // This path is static in QSettings and must be set before a store is constructed. Each case
    // sets it anew for its own folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
  }
  QTemporaryDir folder;
};

TEST_F(SettingsTest, ValuesOfEveryKindComeBackFromTheFile) {
  // QVariant finds a custom type by its registered name when it loads one, so this has to come
  // before the file is read.
  qRegisterMetaType<Cookie>();
  // The explicit length of 5 keeps the zero byte and the x after it. Taken as a C string, the name
  // would end at "sid".
  const Cookie cookie{QByteArray("sid\0x", 5), 1700000000};
  const struct {
    const char* key;
    QVariant value;
  } rows[] = {
      {"text", QStringLiteral("Zoë <€> \"quoted\"\nline")},
      {"number", 42},
      {"bytes", QByteArray("\x00\x01\xff", 3)},
      {"list", QStringList{QStringLiteral("a"), QString(), QStringLiteral("c,d")}},
      {"flag", true},
      {"custom", QVariant::fromValue(cookie)},
  };
  {
    vorn::Settings store(QStringLiteral("round-trip"), QStringLiteral("Tolvane"));
    for (const auto& row : rows)
      store[QStringLiteral("group")].set(QString::fromUtf8(row.key), row.value);
    // Within the same store the values must compare equal as variants, type included. After
    // reopening they are compared only once converted.
    for (const auto& row : rows)
      EXPECT_EQ(store[QStringLiteral("group")].get(QString::fromUtf8(row.key)), row.value)
          << row.key;
  }
  // The first store went away with its block, so these values have to come from what it saved.
  vorn::Settings reopened(QStringLiteral("round-trip"), QStringLiteral("Tolvane"));
  auto& group = reopened[QStringLiteral("group")];
  // An INI file holds text, so a number or a flag may return as a string. Converting first
  // compares the meaning and not the stored type.
  EXPECT_EQ(group.get(QStringLiteral("text")).toString(), rows[0].value.toString());
  EXPECT_EQ(group.get(QStringLiteral("number")).toInt(), 42);
  EXPECT_EQ(group.get(QStringLiteral("bytes")).toByteArray(), QByteArray("\x00\x01\xff", 3));
  // The list holds an empty item and an item with a comma, which is also the INI list separator.
  // Written without quoting, "c,d" would come back as two items.
  EXPECT_EQ(group.get(QStringLiteral("list")).toStringList(), rows[3].value.toStringList());
  EXPECT_TRUE(group.get(QStringLiteral("flag")).toBool());
  EXPECT_EQ(group.get(QStringLiteral("custom")).value<Cookie>(), cookie);
}

TEST_F(SettingsTest, GroupsAreApartAndNamedByCase) {
  vorn::Settings store(QStringLiteral("groups"), QStringLiteral("Tolvane"));
  store[QStringLiteral("login")].set(QStringLiteral("key"), 1);
  // If names were folded to one case, this would overwrite the 1 and the first lookup below would
  // give 2.
  store[QStringLiteral("Login")].set(QStringLiteral("key"), 2);
  EXPECT_EQ(store[QStringLiteral("login")].get(QStringLiteral("key")).toInt(), 1);
  EXPECT_EQ(store[QStringLiteral("Login")].get(QStringLiteral("key")).toInt(), 2);
  EXPECT_FALSE(store[QStringLiteral("proxy")].exists(QStringLiteral("key")));
  // The same name gives the same object each time, so a reference to a group can be kept and used
  // beside fresh lookups.
  EXPECT_EQ(&store[QStringLiteral("login")], &store[QStringLiteral("login")]);
  EXPECT_NE(&store[QStringLiteral("login")], &store[QStringLiteral("Login")]);
}

TEST_F(SettingsTest, MissingKeysGiveTheFallbackAndRemoveAlwaysSucceeds) {
  vorn::Settings store(QStringLiteral("missing"), QStringLiteral("Tolvane"));
  auto& group = store[QStringLiteral("g")];
  EXPECT_FALSE(group.get(QStringLiteral("absent")).isValid());
  EXPECT_EQ(group.get(QStringLiteral("absent"), QStringLiteral("fallback")).toString(),
            QStringLiteral("fallback"));
  EXPECT_NO_THROW(group.remove(QStringLiteral("absent")));
  // An empty string still counts as a stored value: existence depends on the key, not on its
  // content.
  group.set(QStringLiteral("present"), QString());
  EXPECT_TRUE(group.exists(QStringLiteral("present")));
  group.remove(QStringLiteral("present"));
  EXPECT_FALSE(group.exists(QStringLiteral("present")));
}

TEST_F(SettingsTest, AThrowingScopeLeavesTheStoreAtTheTop) {
  vorn::Settings store(QStringLiteral("scopes"), QStringLiteral("Tolvane"));
  try {
    // The scope has to leave its group while the exception unwinds. Otherwise the next scope would
    // open inside it and report "inner/other" instead of "other".
    vorn::SettingsGroupScope scope(&store, QStringLiteral("inner"));
    throw std::runtime_error("in the middle");
  } catch (const std::runtime_error&) {
  }
  vorn::SettingsGroupScope scope(&store, QStringLiteral("other"));
  EXPECT_EQ(scope.store().group(), QStringLiteral("other"));
}

TEST_F(SettingsTest, TheFileAndItsFolderAreTheUsersAlone) {
  // With this mask an ordinary new file would get 0644 and a new folder 0755, so the 0600 and 0700
  // below can only come from the store itself.
  const mode_t previous = ::umask(022);
  {
    vorn::Settings store(QStringLiteral("private"), QStringLiteral("Tolvane"));
    store[QStringLiteral("g")].set(QStringLiteral("k"), QStringLiteral("v"));
    // Forces the write, so that there is a file whose mode can be read.
    store.sync();
    EXPECT_EQ(mode_of(store.file_name()), 0600u);
    EXPECT_EQ(mode_of(folder.filePath(QStringLiteral("private"))), 0700u);
  }
  // A file left readable by an older run becomes private and stays so.
  const QString path = folder.filePath(QStringLiteral("private/Tolvane.ini"));
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
  {
    vorn::Settings store(QStringLiteral("private"), QStringLiteral("Tolvane"));
    // Checked before anything is set: opening the store is enough to tighten the mode.
    EXPECT_EQ(mode_of(path), 0600u);
    store[QStringLiteral("g")].set(QStringLiteral("k"), QStringLiteral("w"));
    store.sync();
    // Checked again after the save, because a save may put a new file in place of the old one.
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(store[QStringLiteral("g")].get(QStringLiteral("k")).toString(), QStringLiteral("w"));
  }
  ::umask(previous);
}

class Counted : public vorn::WatchedValue {
 public:
  Counted() : vorn::WatchedValue(3) {}
  std::vector<int> seen;

 protected:
  // Reads the stored field, so the recorded numbers also prove that the hook runs after the
  // assignment.
  void changed() override { seen.push_back(value); }
};

TEST(WatchedValue, OnlyANewValueCallsTheHookAfterItIsStored) {
  Counted counted;
  EXPECT_EQ(counted.get(), 3);
  counted.set(3);
  EXPECT_TRUE(counted.seen.empty());
  counted.set(1);
  counted.set(1);
  counted.set(0);
  // From 3, setting 3 is silent, the first 1 is recorded, the second 1 is silent and 0 is
  // recorded.
  EXPECT_EQ(counted.seen, (std::vector<int>{1, 0}));
}

}  // namespace

namespace {

TEST_F(SettingsTest, AFileThatCannotBeReadWholeIsCopiedAsideBeforeTheFirstSave) {
  // The first content has an unclosed section header and control bytes, the second a line without
  // a key and one without an equals sign. The third is well formed and must leave no copy.
  const struct {
    QByteArray content;
    bool kept;  // Qt reports it cannot read it whole
  } rows[] = {
      {"[login]\nemail=a@b.c\n[proxy\nhost=x\n\x01\x02garbage=\n[engine]\nfolder=/x\n", true},
      {"[login]\nemail=a@b.c\n=no key\nno value\n", true},
      {"[login]\nemail=a@b.c\n[engine]\nfolder=/x\n", false},
  };
  const QString file = folder.path() + QStringLiteral("/org/app.ini");
  const QString copy = file + QStringLiteral(".corrupt");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.content.toStdString());
    // The path is the same for every row. A copy left by the second row would make the third,
    // which expects none, fail.
    QFile::remove(copy);
    QDir().mkpath(folder.path() + QStringLiteral("/org"));
    {
      QFile out(file);
      // Truncation removes what the store saved in the previous row, and the surrounding block
      // closes the file before the store opens it.
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(row.content);
    }
    {
      vorn::Settings store(QStringLiteral("org"), QStringLiteral("app"));
      // What could be read is used.
      EXPECT_EQ(store[QStringLiteral("login")].get(QStringLiteral("email")).toString(),
                QStringLiteral("a@b.c"));
      // Gives the store something to write, so that sync really replaces the damaged content.
      store[QStringLiteral("onboarding")].set(QStringLiteral("seen"), QStringLiteral("passed"));
      store.sync();
    }
    ASSERT_EQ(QFileInfo::exists(copy), row.kept);
    if (!row.kept) continue;
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy holds the original bytes, without the onboarding group that the save added to the
    // main file.
    EXPECT_EQ(kept.readAll(), row.content);
    EXPECT_EQ(mode_of(copy), 0600u);
    // A second start keeps a second copy only if the file is still damaged.
    { vorn::Settings again(QStringLiteral("org"), QStringLiteral("app")); }
    // The save above rewrote the file in readable form, so this start finds no damage and makes no
    // numbered copy.
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral(".1")));
  }
}

}  // namespace
