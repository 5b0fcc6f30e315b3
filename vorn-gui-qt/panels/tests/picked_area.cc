// Saving a picked part of the screen: names, folder, refusals.
#include "vorn-gui-qt/panels/tray/picked_area.hh"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "vimo/core/exception.hh"

namespace {

using vorn::save_picked_area;

QPixmap picture(int width, int height) {
  QPixmap out(width, height);
  // A new pixmap's pixels are undefined until filled.
  out.fill(Qt::darkMagenta);
  return out;
}

TEST(SavePickedArea, NamesTheFileByTheTimeAndNeverReplacesOne) {
  QTemporaryDir scratch;
  // Not created here: the save has to make the folder itself.
  const QString folder = scratch.filePath(QStringLiteral("screenshots"));
  // Both saves use this one moment, so their names collide and the second has to take " (2)".
  const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
  const QString first = save_picked_area(picture(30, 20), folder, when);
  EXPECT_EQ(folder + QStringLiteral("/Screenshot 2024-03-05 at 14.07.09.png"), first);
  EXPECT_EQ(QSize(30, 20), QImage(first).size());
  // The mask keeps five bits: the owner's three must be set, and reading by group and others must
  // be off.
  EXPECT_EQ(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner,
            QFile::permissions(folder) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ReadOther));
  const QString second = save_picked_area(picture(40, 10), folder, when);
  EXPECT_EQ(folder + QStringLiteral("/Screenshot 2024-03-05 at 14.07.09 (2).png"), second);
  // The two pictures differ in size, so a first file still 30 by 20 shows that the second save
  // left it alone.
  EXPECT_EQ(QSize(30, 20), QImage(first).size());
  EXPECT_EQ(QSize(40, 10), QImage(second).size());
}

TEST(SavePickedArea, RefusesNothingToSaveAndAFolderItCannotMake) {
  QTemporaryDir scratch;
  // The folder exists here, so the null picture alone is the reason for the refusal.
  EXPECT_THROW(save_picked_area(QPixmap(), scratch.path()), vimo::Error);
  // An ordinary file cannot contain a folder, so making "below" under it fails whatever the user's
  // rights.
  QFile blocker(scratch.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_THROW(save_picked_area(picture(10, 10), blocker.fileName() + QStringLiteral("/below")),
               vimo::Error);
}

}  // namespace
