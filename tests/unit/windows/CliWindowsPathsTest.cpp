// dravello-cli.exe on Windows: a document under a path longer than MAX_PATH converts (the
// manifest's long-path awareness, the system's calls taking the whole name), and its lines and
// JSON report name the document and the folders in Windows' own form. Against the recording
// automation server, registered in the Wine prefix as the office.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include "CliProcess.h"
#include "TestSupport.h"
#include "windows/RecordingServer.h"

using namespace dravello;

namespace {

TEST(CliWindowsPaths, ADocumentBeyondMaxPathConvertsAndIsNamedInWindowsForm) {
    static int argc = 1;
    static char name[] = "CliWindowsPathsTest";
    static char* argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(test::RunRecordingServer(
                  {"/register", QDir::toNativeSeparators(dir.filePath("calls.log"))}),
              0);
    const struct Unregister {
        ~Unregister() { test::RunRecordingServer({"/unregister"}); }
    } unregister;

    QString folder = dir.filePath("资料");
    while (folder.size() < 300) folder += u'/' + QString(40, u'长');
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString document = folder + QStringLiteral("/季度 报告.docx");
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("one\ftwo");  // two pages for the recording server
    }
    const QString output = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(output));
    const QString report = dir.filePath("report.json");

    const test::CliOutcome outcome =
        test::RunCli({QDir::toNativeSeparators(document), "-o", QDir::toNativeSeparators(output),
                      "-f", "png", "--json", QDir::toNativeSeparators(report)},
                     dir.filePath("tmp"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.stdErr.toStdString();

    const QJsonObject json = test::ReadJsonFile(report);
    const QJsonObject entry = json["documents"].toArray().first().toObject();
    EXPECT_EQ(entry["path"].toString(), QDir::toNativeSeparators(document));
    EXPECT_EQ(entry["pages"].toInt(), 2);
    const QString documentFolder = entry["documentFolder"].toString();
    EXPECT_TRUE(documentFolder.startsWith(QDir::toNativeSeparators(output) + u'\\'))
        << documentFolder.toStdString();
    EXPECT_FALSE(documentFolder.contains(u'/')) << documentFolder.toStdString();
    EXPECT_EQ(QDir(documentFolder).entryList({"*.png"}, QDir::Files).size(), 2);
    const QString runFolder = json["runFolder"].toString();
    EXPECT_TRUE(outcome.stdErr.contains(QStringLiteral("Run folder: ") + runFolder))
        << outcome.stdErr.toStdString();
    EXPECT_FALSE(runFolder.contains(u'/')) << runFolder.toStdString();
}

}  // namespace
