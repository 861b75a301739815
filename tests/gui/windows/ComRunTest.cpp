// The window converting the bundled examples through the office's automation, against the
// recording automation server registered in the Wine prefix for every suite: the rows turn
// "完成" and the pages are on disk. A screenshot of the finished run goes beside the test
// programs (ComRun-window.png).
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include "../GuiTestSupport.h"
#include "TestSupport.h"
#include "windows/RecordingServer.h"
#include "ui/CDravelloDlg.h"

using namespace dravello;
using namespace dravello::test;

namespace {

class ComRun : public WindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(output.isValid());
        ASSERT_EQ(test::RunRecordingServer({"/register", QDir::toNativeSeparators(output.filePath("calls.log"))}),
                  0);
        shell.folderToPick = output.path();
        click("changeDirButton");
    }
    void TearDown() override { test::RunRecordingServer({"/unregister"}); }

    QTemporaryDir output;
};

TEST_F(ComRun, TheExamplesConvertThroughTheOfficeAndTheRowsTurnDone) {
    // The source tree, as Wine shows the machine's own files.
    const QDir examples(QStringLiteral("Z:") + SourcePath(QStringLiteral("examples")));
    const QStringList names = examples.entryList({"*.doc", "*.docx"}, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 3);
    for (const QString& name : names) window.AddDocumentPath(examples.filePath(name));
    window.show();

    click("startButton");
    ASSERT_TRUE(WaitUntil(
        [&] { return statuses() == QStringList(names.size(), QStringLiteral("完成")); }, 180000))
        << statuses().join(u' ').toStdString();
    window.grab().toImage().save(QCoreApplication::applicationDirPath() +
                                 QStringLiteral("/../ComRun-window.png"));

    int pages = 0;
    for (QDirIterator it(output.path(), {"*.jpg"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext(); it.next())
        ++pages;
    EXPECT_GE(pages, names.size());
}

}  // namespace
