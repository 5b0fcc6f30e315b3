// The web sign-in's cookies: which are kept between runs, where, and how
// they are forgotten.
#include "vorn-gui-qt/login/web/persistent_cookie_jar.hh"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using vorn::PersistentCookieJar;

// The sign of days picks the kind: positive expires in the future, negative has expired already,
// and 0 sets no date at all, which makes a session cookie.
QNetworkCookie cookie(const char* name, const char* value, int days) {
  QNetworkCookie made(name, value);
  made.setDomain(QStringLiteral("provider.example"));
  made.setPath(QStringLiteral("/"));
  if (days != 0) made.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(days));
  return made;
}

// Sorted, so that comparisons do not depend on the order in which the jar lists its cookies.
QStringList names(const QList<QNetworkCookie>& cookies) {
  QStringList result;
  for (const QNetworkCookie& c : cookies) result.append(QString::fromLatin1(c.name()));
  result.sort();
  return result;
}

// The mask drops the file type and keeps the permission bits: 0100600 for a regular file becomes
// 0600.
mode_t mode_of(const QString& path) {
  struct stat status;
  EXPECT_EQ(0, ::stat(QFile::encodeName(path).constData(), &status)) << path.toStdString();
  return status.st_mode & 0777;
}

TEST(PersistentCookieJarTest, OnlyLastingCookiesReachTheNextRunInAPrivateFile) {
  QTemporaryDir scratch;
  const QString folder = QDir(scratch.path()).filePath(QStringLiteral("web-sign-in"));
  {
    PersistentCookieJar jar(folder);
    EXPECT_TRUE(jar.insertCookie(cookie("person", "remembered", 30)));
    EXPECT_TRUE(jar.insertCookie(cookie("visit", "this run only", 0)));
    EXPECT_FALSE(jar.insertCookie(cookie("stale", "gone", -1)));
    EXPECT_EQ((QStringList{QStringLiteral("person"), QStringLiteral("visit")}),
              names(jar.cookies()));
    EXPECT_EQ(QStringList{QStringLiteral("person")}, names(jar.persistent_cookies()));
  }
  // The jar above is gone by now, so the folder and file are in the state that the next run would
  // find.
  EXPECT_EQ(0700u, mode_of(folder));
  EXPECT_EQ(0600u, mode_of(QDir(folder).filePath(QStringLiteral("cookies"))));
  {
    PersistentCookieJar next(folder);
    ASSERT_EQ(QStringList{QStringLiteral("person")}, names(next.cookies()));
    EXPECT_EQ(QByteArray("remembered"), next.cookies().front().value());
    // The site removes its cookie: it is gone from the file too.
    next.deleteCookie(cookie("person", "", 30));
  }
  // The cookie passed for deletion had an empty value and still had to match, since name, domain
  // and path identify a cookie and its value does not.
  EXPECT_TRUE(PersistentCookieJar(folder).cookies().isEmpty());
}

TEST(PersistentCookieJarTest, ClearingForgetsAndADamagedFileGivesWhatCanBeRead) {
  QTemporaryDir scratch;
  const QString folder = QDir(scratch.path()).filePath(QStringLiteral("web-sign-in"));
  {
    PersistentCookieJar jar(folder);
    jar.insertCookie(cookie("person", "remembered", 30));
  }
  PersistentCookieJar::clear_saved(folder);
  EXPECT_TRUE(PersistentCookieJar(folder).cookies().isEmpty());

  QFile file(QDir(folder).filePath(QStringLiteral("cookies")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("\x01\x02 not a cookie\n" + cookie("kept", "v", 5).toRawForm() + "\n\n;;;\n");
  file.close();
  // The broken first line and the stray semicolons are skipped without losing the good cookie
  // between them.
  EXPECT_EQ(QStringList{QStringLiteral("kept")}, names(PersistentCookieJar(folder).cookies()));

  // A folder others may enter is made private before it is used.
  ASSERT_EQ(0, ::chmod(QFile::encodeName(folder).constData(), 0755));
  PersistentCookieJar again(folder);
  again.insertCookie(cookie("person", "x", 3));
  // Checked after both the constructor and an insertion, so either of them may tighten the
  // folder's mode.
  EXPECT_EQ(0700u, mode_of(folder));
}

}  // namespace
