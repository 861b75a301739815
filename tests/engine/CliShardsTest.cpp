// Runs split into shards that share one run folder, and a run killed and resumed, with the
// real office engine.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include "CliProcess.h"
#include "EngineTestSupport.h"
#include "TestSupport.h"

using namespace dravello;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "CliShardsTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The objects of the JSON lines in `text`.
QList<QJsonObject> JsonLines(const QString& text) {
    QList<QJsonObject> objects;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        objects << QJsonDocument::fromJson(line.toUtf8()).object();
    return objects;
}

// The document folders in `runFolder`, each with the number of files in it.
QMap<QString, int> FolderFiles(const QString& runFolder) {
    QMap<QString, int> files;
    for (const QString& name : QDir(runFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files[name] = QDir(runFolder + u'/' + name).entryList(QDir::Files).size();
    return files;
}

class CliShardsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(m_dir.isValid());
        for (const char* sub : {"in", "in/子目录", "out", "tmp"}) QDir(m_dir.path()).mkdir(sub);
    }
    QString Path(const QString& relative) const { return m_dir.filePath(relative); }
    QString Copy(const QString& from, const QString& name) const {
        EXPECT_TRUE(QFile::copy(from, Path("in/" + name))) << name.toStdString();
        return Path("in/" + name);
    }

    QTemporaryDir m_dir;
};

// Three shards at once, each given the list on its standard input in another order, write
// every document's pages once into one run folder, with the page counts of one run of the
// whole list; a folder in the list stands for the documents in it.
TEST_F(CliShardsTest, ShardsAtOnceWriteEveryDocumentOnce) {
    const QString examples = test::SourcePath("examples/");
    QStringList list{
        Copy(examples + "chinese-report.docx", "报告 第一章.docx"),
        Copy(examples + "english-letter.doc", "it's a \"letter\".doc"),
        Copy(examples + "table-and-picture.docx", "two  spaces.docx"),
        Copy(examples + "chinese-typefaces.docx", "子目录/报告 第一章.docx"),  // the same name
        Copy(test::FixturePath("short.docx"), "short.docx"),
    };
    // The folder stands in the list for the document in it.
    const QString folder = Path("in/子目录");
    const QStringList lines = QStringList(list.mid(0, 3)) << folder << list[4];

    const test::CliOutcome whole =
        test::RunCli({"--list", "-", "-o", Path("out"), "--json", Path("out/whole.json")},
                     Path("tmp"), lines.join(u'\n').toUtf8());
    ASSERT_EQ(whole.exitCode, 0) << whole.stdErr.toStdString();
    QMap<QString, int> expectedPages;
    for (const auto& d : test::ReadJsonFile(Path("out/whole.json"))["documents"].toArray())
        expectedPages[d.toObject()["path"].toString()] = d.toObject()["pages"].toInt();
    ASSERT_EQ(QSet<QString>(list.cbegin(), list.cend()),
              QSet<QString>(expectedPages.keyBegin(), expectedPages.keyEnd()));

    const QString run = Path("out/run");
    test::CliProcess shards[3];
    for (int i = 0; i < 3; ++i) {
        QStringList shuffled = lines;
        std::rotate(shuffled.begin(), shuffled.begin() + i, shuffled.end());
        shards[i].start(
            {"--list", "-", "--shard", QStringLiteral("%1/3").arg(i), "--run-folder", run,
             "--progress", "jsonl", "--json", Path(QStringLiteral("out/%1.json").arg(i))},
            Path("tmp"), shuffled.join(u'\n').toUtf8() + '\n');
    }
    QMap<QString, int> reportedPages;  // document -> pages, over all shards
    QMap<QString, int> folderPages;    // document folder name -> pages
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const test::CliOutcome shard = shards[i].finish();
        EXPECT_EQ(shard.exitCode, 0) << shard.stdErr.toStdString();
        const QJsonArray documents =
            test::ReadJsonFile(Path(QStringLiteral("out/%1.json").arg(i)))["documents"].toArray();
        // One JSON line on stdout for each document of the report, alike.
        const QList<QJsonObject> progress = JsonLines(shard.stdOut);
        ASSERT_EQ(progress.size(), documents.size()) << shard.stdOut.toStdString();
        for (qsizetype k = 0; k < documents.size(); ++k) {
            const QJsonObject doc = documents[k].toObject();
            EXPECT_EQ(progress[k], doc);
            EXPECT_EQ(doc["status"].toString(), "converted");
            EXPECT_FALSE(reportedPages.contains(doc["path"].toString()));
            reportedPages[doc["path"].toString()] = doc["pages"].toInt();
            folderPages[QDir(run).relativeFilePath(doc["documentFolder"].toString())] =
                doc["pages"].toInt();
        }
    }
    EXPECT_EQ(reportedPages, expectedPages);
    EXPECT_EQ(FolderFiles(run), folderPages);
}

// A run killed (SIGKILL) after its second document, then run again with --resume, converts
// only the rest: the run folder ends with every document's pages once and nothing
// half-written. A third run finds nothing left to do.
TEST_F(CliShardsTest, KilledRunResumesWithTheRest) {
    QStringList documents;
    for (int i = 0; i < 5; ++i)
        documents << Copy(test::FixturePath("text.docx"), QStringLiteral("text%1.docx").arg(i));
    QFile list(Path("list.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(documents.join(u'\n').toUtf8());
    list.close();
    const QString run = Path("out/run");
    const QStringList arguments{"--list", list.fileName(), "--run-folder",
                                run,      "--progress",    "jsonl"};

    test::CliProcess killed;
    killed.start(arguments, Path("tmp"));
    QByteArray out;
    while (out.count('\n') < 2 && killed.process().waitForReadyRead(120'000))
        out += killed.process().readAllStandardOutput();
    ::kill(static_cast<pid_t>(killed.process().processId()), SIGKILL);
    const test::CliOutcome kill = killed.finish();
    EXPECT_EQ(kill.exitCode, -1);
    // Two documents, or three when the third ended before the signal landed. What the journal
    // holds is what a resumed run skips: a document is journaled before its JSON line is
    // printed, so the kill may fall between the two.
    const QList<QJsonObject> printed = JsonLines(QString::fromUtf8(out) + kill.stdOut);
    QList<QJsonObject> finished;
    const QDir journals(run + "/.dravello");
    for (const QString& name : journals.entryList({"journal-*.jsonl"})) {
        QFile journal(journals.filePath(name));
        ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
        for (const QJsonObject& line : JsonLines(QString::fromUtf8(journal.readAll())))
            if (line.contains("finished")) finished << line;
    }
    ASSERT_GE(printed.size(), 2) << out.toStdString();
    ASSERT_GE(finished.size(), printed.size());
    const QMap<QString, int> afterKill = FolderFiles(run);

    const test::CliOutcome resumed = test::RunCli(
        arguments + QStringList{"--resume", "--json", Path("out/resumed.json")}, Path("tmp"));
    EXPECT_EQ(resumed.exitCode, 0) << resumed.stdErr.toStdString();
    EXPECT_TRUE(resumed.stdErr.contains(
        QStringLiteral("Skipped %1 documents finished before").arg(finished.size())))
        << resumed.stdErr.toStdString();
    const QJsonObject report = test::ReadJsonFile(Path("out/resumed.json"));
    EXPECT_EQ(report["skippedAsFinished"].toInt(), finished.size());
    QMap<QString, int> folderPages;
    QStringList converted;
    for (const QJsonObject& line : finished)
        folderPages[line["finished"].toString().chopped(1)] = line["pages"].toInt();
    for (const auto& d : report["documents"].toArray()) {
        const QJsonObject doc = d.toObject();
        EXPECT_EQ(doc["status"].toString(), "converted");
        converted << doc["path"].toString();
        folderPages[QDir(run).relativeFilePath(doc["documentFolder"].toString())] =
            doc["pages"].toInt();
    }
    EXPECT_EQ(converted, documents.mid(finished.size()));
    EXPECT_EQ(folderPages.size(), 5);
    for (const int pages : folderPages) EXPECT_EQ(pages, 3);
    // What the killed run had begun beyond its second document is gone.
    EXPECT_EQ(FolderFiles(run), folderPages)
        << "after the kill: " << QStringList(afterKill.keys()).join(u' ').toStdString();

    const test::CliOutcome again = test::RunCli(arguments + QStringList{"--resume"}, Path("tmp"));
    EXPECT_EQ(again.exitCode, 0) << again.stdErr.toStdString();
    EXPECT_TRUE(again.stdErr.contains("Skipped 5 documents finished before"));
    EXPECT_EQ(again.stdOut, "");
    EXPECT_EQ(FolderFiles(run), folderPages);
}

}  // namespace
