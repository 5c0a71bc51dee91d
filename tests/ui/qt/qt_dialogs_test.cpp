// The Qt dialogs offscreen: the progress window driven by the progress
// routines and by a model load through the object cache (Cancel stops it),
// the log window (lines, file, log-window messages), the password dialog's
// confirmation check with typed input, the no-object-found question's three
// answers and a message box's answer; each kind of window also as a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

#include "foundation/byte_stream.h"
#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "model/cache/object_cache.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/core/register_core_classes.h"
#include "model/params/register_params_classes.h"
#include "storage/storage_errors.h"
#include "support/message_capture.h"
#include "support/model_file.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"

namespace kuvo {
namespace qt_dialogs_test {
namespace {

// Runs `act` on the modal window as soon as the event loop shows it.
void WhenModal(std::function<void(QWidget&)> act) {
  QTimer::singleShot(0, [act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    act(*modal);
  });
}

template <class T>
T* FindWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* found = dynamic_cast<T*>(widget); found != nullptr && found->isVisible()) return found;
  return nullptr;
}

class QtDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_.resize(300, 200);
    main_.show();
    ui_.Progress.MainWindow = &main_;
  }
  QWidget main_;
  TQtUserInterface ui_;
};

// ---------------------------------------------------------------- progress

TEST_F(QtDialogsTest, TheProgressWindowShowsTitleLinesBarAndCancel) {
  BeginProgress(11, "Database update", "Step 1\r\nCopying folders", "Stopping ...", 20, true, -1, false);
  SetProgressPosition(11, 5);
  auto* window = FindWindow<TQtProgressWindow>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Database update");
  EXPECT_EQ(window->LineLabel(1)->text(), "Step 1");
  EXPECT_EQ(window->LineLabel(2)->text(), "Copying folders");
  EXPECT_EQ(window->LineLabel(3)->text(), "5/20");  // owner 11 counts in line 3
  EXPECT_EQ(window->Bar()->maximum(), 20);
  EXPECT_EQ(window->Bar()->value(), 5);
  EXPECT_TRUE(SaveWidgetPicture(*window, test::PicturePath("progress_dialog")));

  QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
  SetProgressPosition(11, 6);
  EXPECT_TRUE(ProgressCancelled());
  EXPECT_EQ(window->LineLabel(2)->text(), "Stopping ...");
  EndProgress(11);
  EXPECT_EQ(ProgressDialog(), nullptr);
  EXPECT_EQ(FindWindow<TQtProgressWindow>(), nullptr);

  // A negative maximum runs a marquee, without Cancel when it is not allowed.
  BeginProgress(10, "Working", "Please wait", "", -1, false, -1, false);
  window = FindWindow<TQtProgressWindow>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Bar()->maximum(), 0);
  EXPECT_FALSE(window->CancelButton()->isVisible());
  EndProgress(10);
}

class QtModelLoadTest : public test::ModelFileTest {
 protected:
  static constexpr int32_t kOwner = 1;  // object reading

  void SetUp() override {
    RegisterCoreClasses();
    RegisterParamsClasses();
    test::RegisterTestBalanceClass();
    ModelFileTest::SetUp();
    main_.show();
    ui_.Progress.MainWindow = &main_;
    bytes_.Bytes() = test::ReadFileBytes(test::DataPath("model/cache/model_load.zrm"));
    stream_ = TKuvoFileStream::CreateOnStream(bytes_, fmOpenRead, "model_load.zrm");
  }

  int32_t CachedObjects() {
    int32_t count = 0;
    for (int32_t rank = 1; rank <= kLastStorageRank; ++rank)
      if (TKuvoObjectList* list = cache_.GetObjectList(ObjectListTypeId(rank))) count += list->Count();
    return count;
  }

  QWidget main_;
  TQtUserInterface ui_;
  test::TFileKeepingCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  TMemoryStream bytes_;
  std::unique_ptr<TKuvoFileStream> stream_;
  TKuvoObject* main_object_ = nullptr;
};

TEST_F(QtModelLoadTest, AModelLoadDrivesTheProgressWindowToTheEnd) {
  BeginProgress(kOwner, "Loading model", "model_load.zrm", "Cancelling", 100, true, -1, false);
  cache_.LoadFromStream(kOwner, *stream_, main_object_);
  auto* window = FindWindow<TQtProgressWindow>();
  ASSERT_NE(window, nullptr);
  EXPECT_GT(window->Bar()->maximum(), 0);
  EXPECT_EQ(window->Bar()->value(), window->Bar()->maximum());
  EndProgress(kOwner);
  EXPECT_GT(CachedObjects(), 3);
}

TEST_F(QtModelLoadTest, CancelInTheProgressWindowStopsTheLoad) {
  BeginProgress(kOwner, "Loading model", "model_load.zrm", "Cancelling", 100, true, -1, false);
  // Cancel is pressed while the first objects are read (the load lets the
  // window process its events at every object).
  QTimer::singleShot(0, [] {
    if (auto* window = FindWindow<TQtProgressWindow>()) QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
  });
  EXPECT_THROW(cache_.LoadFromStream(kOwner, *stream_, main_object_), EAbort);
  EXPECT_TRUE(ProgressCancelled());
  EndProgress(kOwner);
  EXPECT_LE(CachedObjects(), 1);
}

// ---------------------------------------------------------------- log window

TEST_F(QtDialogsTest, TheLogWindowCollectsLinesOfLogWindowMessagesAndSavesThem) {
  test::TempDir dir;
  TImpLog& log = GetImpLogForm();
  log.ClearLog();
  SetLogWindowMode(true);
  ShowWarningMessage("Unit \"kg\" not found\r\nin flow 7");
  ShowErrorMessage("Process 12 has no reference flow");
  SetLogWindowMode(false);
  ASSERT_EQ(log.GetLineCount(), 2);
  EXPECT_EQ(log.Lines()[0], "Warning:\tUnit \"kg\" not found; in flow 7");

  TfmImpLog& window = ui_.LogWindow;
  window.ShowLines(log);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Log file");
  EXPECT_EQ(window.mImpLog->toPlainText().count('\n'), 1);
  EXPECT_TRUE(SaveWidgetPicture(window, test::PicturePath("log_window")));

  std::string proposed;
  window.SaveFileChooser = [&](std::string& file_name) {
    proposed = file_name;
    file_name = dir.File("chosen.txt");
    return true;
  };
  QTest::mouseClick(window.bnSave, Qt::LeftButton);
  EXPECT_EQ(GetFileName(proposed), "ImpLog.txt");
  EXPECT_EQ(test::ReadFileBytes(dir.File("chosen.txt")),
            "Warning:\tUnit \"kg\" not found; in flow 7\r\nError:\tProcess 12 has no reference flow\r\n");
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());

  // Shown modally at the end of a collecting batch, closed with its button.
  WhenModal([](QWidget& modal) {
    auto* shown = dynamic_cast<TfmImpLog*>(&modal);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->mImpLog->toPlainText(), "line in a batch");
    QTest::mouseClick(shown->bnClose, Qt::LeftButton);
  });
  {
    TLogCollectBatch batch;
    log.AddLine("line in a batch");
  }
  log.ClearLog();
}

// ---------------------------------------------------------------- password

TEST_F(QtDialogsTest, ThePasswordDialogRefusesAMismatchAndSaysWhy) {
  test::TMessageRecorder messages;
  TPasswordForm form("&Model password", true, "");
  TfmPassword dialog(form);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Model password");
  QTest::keyClicks(dialog.edPassw, "secret");
  QTest::keyClicks(dialog.edPassw2, "secreT");
  QTest::mouseClick(dialog.bnOK, Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.lblError->text(), "Incorrect password confirmation!");
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Incorrect password confirmation!"});
  EXPECT_TRUE(SaveWidgetPicture(dialog, test::PicturePath("password_dialog")));

  dialog.edPassw2->clear();
  QTest::keyClicks(dialog.edPassw2, "secret");
  QTest::mouseClick(dialog.bnOK, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(form.Password, "secret");
}

TEST_F(QtDialogsTest, QueryPasswordRunsTheDialogModallyBehindThePrompt) {
  WhenModal([](QWidget& modal) {
    auto* dialog = dynamic_cast<TfmPassword*>(&modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->edPassw2->isVisible());
    QTest::keyClicks(dialog->edPassw, "a-very-long-password-beyond-twenty");
    QTest::keyClick(dialog->edPassw, Qt::Key_Return);
  });
  std::string password = "old";
  EXPECT_TRUE(QueryPassword("Password", false, password));
  EXPECT_EQ(password, "a-very-long-password");  // at most 20 characters

  WhenModal([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
  EXPECT_FALSE(QueryPassword("Password", true, password));
  EXPECT_EQ(password, "a-very-long-password");
}

// ---------------------------------------------------------------- no object found

TEST_F(QtDialogsTest, TheNoObjectFoundQuestionAnswersByItsButtons) {
  struct TCase {
    std::function<void(TfmNoObjFoundQuestion&)> press;
    uint8_t answer;
  } const cases[] = {
      {[](TfmNoObjFoundQuestion& d) { QTest::keyClick(&d, Qt::Key_Return); }, 0},  // the default button
      {[](TfmNoObjFoundQuestion& d) { QTest::mouseClick(d.bnSearch, Qt::LeftButton); }, 1},
      {[](TfmNoObjFoundQuestion& d) { QTest::mouseClick(d.bnCancel, Qt::LeftButton); }, 2},
      {[](TfmNoObjFoundQuestion& d) { d.close(); }, 2},  // the close box
  };
  for (const TCase& c : cases) {
    WhenModal([&c](QWidget& modal) {
      auto* dialog = dynamic_cast<TfmNoObjFoundQuestion*>(&modal);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->lblQuestion->text(), "No matches found: \"Steel sheet\". What do you want to do?");
      EXPECT_EQ(dialog->focusWidget(), dialog->bnNewObject);
      c.press(*dialog);
    });
    EXPECT_EQ(AskNoObjectFound("Steel sheet"), c.answer);
  }
  TNoObjFoundQuestion question("Steel sheet");
  TfmNoObjFoundQuestion dialog(question);
  EXPECT_TRUE(SaveWidgetPicture(dialog, test::PicturePath("no_object_found")));
}

// ---------------------------------------------------------------- messages

TEST_F(QtDialogsTest, AQuestionBoxAnswersWithTheButtonPressed) {
  WhenModal([](QWidget& modal) {
    auto* box = dynamic_cast<QMessageBox*>(&modal);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(SaveWidgetPicture(*box, test::PicturePath("question_box")));
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
  });
  EXPECT_EQ(AskQuestion("Save changes in Steel sheet?", MB_ICONQUESTION, MB_DEFBUTTON1), IDNO);
}

// ---------------------------------------------------------------- file dialogs

TEST(QtFileDialogs, FiltersBecomeQtEntries) {
  EXPECT_EQ(ToQtFilters("Kuvo model file (*.zrmx)|*.zrmx"), QStringList{"Kuvo model file (*.zrmx)"});
  EXPECT_EQ(ToQtFilters("Text|*.txt;*.log|All files (*.*)|*.*"), (QStringList{"Text (*.txt *.log)", "All files (*.*)"}));
  EXPECT_TRUE(ToQtFilters("").isEmpty());
}

TEST_F(QtDialogsTest, TheSaveDialogHandsBackTheChosenFile) {
  test::TempDir dir;
  WhenModal([&dir](QWidget& modal) {
    auto* dialog = dynamic_cast<QFileDialog*>(&modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Export");
    dialog->selectFile(QString::fromStdString(dir.File("chosen.zrmx")));
    static_cast<QDialog*>(dialog)->accept();
  });
  std::string name = dir.File("model.zrmx");
  EXPECT_TRUE(ExecuteSaveDialog(name, "zrmx", "Kuvo model file (*.zrmx)|*.zrmx", 0, "Export", false, "", 0, true, 1));
  EXPECT_EQ(name, dir.File("chosen.zrmx"));
}

}  // namespace
}  // namespace qt_dialogs_test
}  // namespace kuvo
