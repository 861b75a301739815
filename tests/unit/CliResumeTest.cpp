// Runs into a --run-folder resumed, seen through the program itself, with documents that fail
// without the office engine: for good (not found, not a file, no family), or for a reason that
// a new try may mend (the engine cannot start).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>

#include "CliProcess.h"
#include "Platform.h"
#include "TestSupport.h"
#include "run/RunJournal.h"

using namespace dravello;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "CliResumeTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class CliResumeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(m_dir.isValid());
        for (const char* sub : {"in", "out", "tmp"}) QDir(m_dir.path()).mkdir(sub);
        // No office engine can start: a document that reaches one fails as engine-unavailable.
        qputenv("DRAVELLO_LIBREOFFICE_DIR", QFile::encodeName(Path("no-office")));
    }
    void TearDown() override { qunsetenv("DRAVELLO_LIBREOFFICE_DIR"); }
    QString Path(const QString& relative) const { return m_dir.filePath(relative); }

    QTemporaryDir m_dir;
};

// The documents of a report, in the program's own form (the report names them in the
// system's: "C:\..." on Windows).
QStringList Reported(const QJsonObject& report) {
    QStringList paths;
    for (const auto& d : report["documents"].toArray())
        paths << QDir::fromNativeSeparators(d.toObject()["path"].toString());
    return paths;
}

// A document that failed for good is journaled so, and a resumed run passes over it (its exit
// status then says documents failed for good) unless asked to try it again; a document whose
// engine could not start is tried again.
TEST_F(CliResumeTest, DocumentsThatFailedForGoodAreNotTriedAgain) {
    const QString gone = Path("in/gone.doc"), pipe = Path("in/pipe.doc"),
                  notes = Path("in/notes.txt"), engine = Path("in/engine.docx");
    for (const QString& path : {notes, engine}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text\n");
    }
    // A folder named in a list is scanned for documents, not refused: where the system has no
    // FIFO to stand for a document that is not a file, the run has one fewer failed for good.
    QStringList forGood{gone, notes};
    ASSERT_TRUE(test::MakeNotAFile(pipe));
    if (!QFileInfo(pipe).isDir()) forGood.insert(1, pipe);
    const int n = forGood.size();
    const QString run = Path("out/run");
    const struct {
        const char* name;
        QStringList documents;
        QStringList options;
        int exitCode;
        QStringList reported;
        int skippedAsFailed;
    } runs[] = {
        {"first", forGood + QStringList{engine}, {}, 1, forGood + QStringList{engine}, 0},
        {"resumed", forGood + QStringList{engine}, {"--resume"}, 1, {engine}, n},
        {"only those failed for good", forGood, {"--resume"}, 3, {}, n},
        {"retried", forGood, {"--resume", "--retry-failed"}, 3, forGood, 0},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        const QString report = Path("out/report.json");
        QFile::remove(report);
        const test::CliOutcome outcome = test::RunCli(
            QStringList{"--list", "-", "--run-folder", run, "--json", report} + r.options,
            Path("tmp"), r.documents.join(u'\n').toUtf8());
        EXPECT_EQ(outcome.exitCode, r.exitCode) << outcome.stdErr.toStdString();
        const QJsonObject json = test::ReadJsonFile(report);
        EXPECT_EQ(Reported(json), r.reported);
        EXPECT_EQ(json["skippedAsFailed"].toInt(), r.skippedAsFailed);
        EXPECT_EQ(outcome.stdErr.contains(
                      QStringLiteral("Skipped %1 documents that failed for good before "
                                     "(--retry-failed")
                          .arg(n)),
                  r.skippedAsFailed == n)
            << outcome.stdErr.toStdString();
    }
}

// A second run of the same documents into the run folder while a first one still runs (holds
// the lock on them) converts nothing and says whose journal holds them; other documents run.
TEST_F(CliResumeTest, SecondLiveRunOfTheSameDocumentsIsRefused) {
    const QString a = Path("in/a.txt"), b = Path("in/b.txt");
    for (const QString& path : {a, b}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString run = Path("out/run");
    ASSERT_TRUE(QDir().mkpath(run));
    RunJournal live;
    QString error, holder;
    ASSERT_TRUE(live.open(run, &error)) << error.toStdString();
    ASSERT_TRUE(live.lockDocuments({b, a}, &holder));

    const test::CliOutcome refused = test::RunCli(
        {"--run-folder", run, "--resume", "--json", Path("out/refused.json"), a, b}, Path("tmp"));
    EXPECT_EQ(refused.exitCode, 75) << refused.stdErr.toStdString();
    EXPECT_TRUE(
        refused.stdErr.contains(QStringLiteral("a live run (%1) converts the same documents")
                                    .arg(QDir::toNativeSeparators(live.path()))))
        << refused.stdErr.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("out/refused.json")));
    EXPECT_EQ(QDir(RunJournal::FolderOf(run)).entryList({"journal-*"}),
              QStringList{QFileInfo(live.path()).fileName()});

    const test::CliOutcome other = test::RunCli({"--run-folder", run, "--resume", a}, Path("tmp"));
    EXPECT_EQ(other.exitCode, 3) << other.stdErr.toStdString();
}

// A shard without documents takes no lock on its (empty) set of documents: all empty shards
// would share that lock, and all but one would end as if a live run held theirs.
TEST_F(CliResumeTest, AnEmptyShardTakesNoLockAndEndsWell) {
    const QString a = Path("in/a.txt");
    ASSERT_TRUE(QFile(a).open(QIODevice::WriteOnly));
    const QString run = Path("out/run");
    ASSERT_TRUE(QDir().mkpath(run));
    RunJournal live;
    QString error, holder;
    ASSERT_TRUE(live.open(run, &error)) << error.toStdString();
    ASSERT_TRUE(live.lockDocuments({}, &holder));
    // Of two shards one holds the document (which fails for good: no family), one nothing.
    QList<int> statuses;
    for (const QString shard : {"0/2", "1/2"})
        statuses << test::RunCli({"--list", "-", "--shard", shard, "--run-folder", run, "--resume"},
                                 Path("tmp"), a.toUtf8())
                        .exitCode;
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (QList<int>{0, 3}));
}

// The report says what the run chose: its render threads and engines, by default for its share
// of the machine.
TEST_F(CliResumeTest, ReportGivesTheRenderThreadsAndEnginesChosen) {
    const QString a = Path("in/a.txt");
    ASSERT_TRUE(QFile(a).open(QIODevice::WriteOnly));
    const struct {
        QStringList options;
        int renderThreads;
        int engines;
    } cases[] = {
        {{"-j", "3", "--engines", "2"}, 3, 2},
        // A share of a thousand runs leaves one processor, on which one engine exports.
        {{"--machine-share", "1000"}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const QString report = Path("out/report.json");
        const test::CliOutcome outcome = test::RunCli(
            QStringList{"-o", Path("out"), "--json", report, a} + c.options, Path("tmp"));
        EXPECT_EQ(outcome.exitCode, 3) << outcome.stdErr.toStdString();
        const QJsonObject json = test::ReadJsonFile(report);
        EXPECT_EQ(json["renderThreads"].toInt(), c.renderThreads);
        EXPECT_EQ(json["engines"].toInt(), c.engines);
    }
}

}  // namespace
