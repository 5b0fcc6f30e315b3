// Dialogs opened without an event loop of their own: the answer reaches the
// asker once, and a dialog whose owner goes answers nothing and goes too.
#include "vorn-gui-qt/toolkit/windows/dialogs.hh"

#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using vorn::FileQuestion;

// One kind of dialog: how to open it over `owner`, and how the person
// answers it.
struct Kind {
  const char* name;
  std::function<QDialog*(QWidget* owner, int* answers)> open;
  std::function<void(QDialog*)> answer;
};

std::vector<Kind> kinds(const QString& file) {
  return {
      {"file",
       [file](QWidget* owner, int* answers) -> QDialog* {
         FileQuestion question;
         question.caption = QStringLiteral("Choose");
         question.folder = QFileInfo(file).absolutePath();
         question.mode = QFileDialog::ExistingFiles;
         return vorn::open_file_dialog(owner, question, [answers, file](const QStringList& paths) {
           EXPECT_EQ(QStringList{file}, paths);
           ++*answers;
         });
       },
       [file](QDialog* dialog) {
         auto* files = static_cast<QFileDialog*>(dialog);
         files->selectFile(file);
         QMetaObject::invokeMethod(files, "accept");
       }},
      {"text",
       [](QWidget* owner, int* answers) -> QDialog* {
         return vorn::open_text_dialog(owner, QStringLiteral("Title"), QStringLiteral("Label"),
                                       QStringLiteral("preset"), [answers](const QString& text) {
                                         EXPECT_EQ(QStringLiteral("typed"), text);
                                         ++*answers;
                                       });
       },
       [](QDialog* dialog) {
         auto* input = static_cast<QInputDialog*>(dialog);
         EXPECT_EQ(QStringLiteral("preset"), input->textValue());
         input->setTextValue(QStringLiteral("typed"));
         input->accept();
       }},
      {"message",
       [](QWidget* owner, int* answers) -> QDialog* {
         return vorn::open_message_box(owner, QMessageBox::Question, QStringLiteral("Title"),
                                       QStringLiteral("<b>not markup</b>"),
                                       QMessageBox::Ok | QMessageBox::Cancel,
                                       [answers](int button) {
                                         EXPECT_EQ(QMessageBox::Ok, button);
                                         ++*answers;
                                       });
       },
       [](QDialog* dialog) {
         auto* box = static_cast<QMessageBox*>(dialog);
         EXPECT_EQ(Qt::PlainText, box->textFormat());
         box->button(QMessageBox::Ok)->click();
       }},
  };
}

class DialogsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    file = QDir(folder.path()).filePath(QStringLiteral("picked.txt"));
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
  }

  static bool gone(const QPointer<QDialog>& dialog) {
    return QTest::qWaitFor([&] { return dialog.isNull(); }, 10000);
  }

  QTemporaryDir folder;
  QString file;
};

TEST_F(DialogsTest, TheAnswerArrivesOnceWithoutALoopOfItsOwnAndTheDialogGoes) {
  for (const Kind& kind : kinds(file)) {
    SCOPED_TRACE(kind.name);
    QWidget owner;
    owner.setAttribute(Qt::WA_DontShowOnScreen);
    owner.show();
    int answers = 0;
    QPointer<QDialog> dialog = kind.open(&owner, &answers);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible()) << "open() returns at once, the dialog showing";
    EXPECT_EQ(&owner, dialog->parentWidget());
    EXPECT_EQ(Qt::WindowModal, dialog->windowModality());
    EXPECT_EQ(0, answers);
    kind.answer(dialog);
    EXPECT_EQ(1, answers);
    EXPECT_TRUE(gone(dialog)) << "it deletes itself once closed";
    EXPECT_EQ(1, answers);
  }
}

TEST_F(DialogsTest, AnOwnerThatGoesTakesItsOpenDialogAlongUnanswered) {
  for (const Kind& kind : kinds(file)) {
    SCOPED_TRACE(kind.name);
    auto owner = std::make_unique<QWidget>();
    owner->setAttribute(Qt::WA_DontShowOnScreen);
    owner->show();
    int answers = 0;
    QPointer<QDialog> dialog = kind.open(owner.get(), &answers);
    ASSERT_FALSE(dialog.isNull());
    owner.reset();
    EXPECT_TRUE(dialog.isNull());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(0, answers);
  }
}

TEST_F(DialogsTest, AMessageBoxWithoutOwnerIsModalForTheApplication) {
  int answers = 0;
  QPointer<QMessageBox> box =
      vorn::open_message_box(nullptr, QMessageBox::Critical, QStringLiteral("Title"),
                             QStringLiteral("Why"), QMessageBox::Ok, [&](int) { ++answers; });
  EXPECT_EQ(Qt::ApplicationModal, box->windowModality());
  box->button(QMessageBox::Ok)->click();
  EXPECT_EQ(1, answers);
  EXPECT_TRUE(gone(QPointer<QDialog>(box.data())));
}

}  // namespace
