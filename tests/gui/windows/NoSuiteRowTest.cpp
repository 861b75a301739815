// A row whose suite cannot start on Windows (none is registered in a fresh Wine prefix): its
// tooltip names what failed in the words of the box the run showed, the family's message for
// the chosen suite, not the Linux engine's.
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include "../GuiTestSupport.h"
#include "run/Messages.h"

using namespace dravello;
using namespace dravello::test;

namespace {

class NoSuiteRow : public WindowTest {};

TEST_F(NoSuiteRow, TheTooltipNamesTheFamilyOfTheChosenSuite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"report.docx", "table.xlsx"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text");
        window.AddDocumentPath(file.fileName());  // table.xlsx on top
    }
    shell.folderToPick = dir.path();
    click("changeDirButton");
    window.findChild<QComboBox*>(QStringLiteral("suiteBox"))->setCurrentIndex(1);  // WPS

    click("startButton");
    ASSERT_TRUE(
        WaitUntil([&] { return statuses() == QStringList(2, QStringLiteral("失败")); }, 120000))
        << statuses().join(u' ').toStdString();
    EXPECT_EQ(presenter.shown,
              QStringList({Messages::CannotStartWpsExcel(), Messages::CannotStartWpsWord()}));
    EXPECT_TRUE(list()->item(0, 1)->toolTip().startsWith(Messages::CannotStartWpsExcel() + u'\n'))
        << list()->item(0, 1)->toolTip().toStdString();
    EXPECT_TRUE(list()->item(1, 1)->toolTip().startsWith(Messages::CannotStartWpsWord() + u'\n'))
        << list()->item(1, 1)->toolTip().toStdString();
}

}  // namespace
