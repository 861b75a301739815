// The documents a run takes from --list and --shard, seen through the program itself. The
// documents here belong to no export family, so every run reports them without the office
// engine.
#include <gtest/gtest.h>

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
#include "Platform.h"
#include "TestSupport.h"
#include "list/DocumentShard.h"

using namespace dravello;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "CliShardTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The documents of a report, in the program's own form (the report names them in the
// system's: "C:\..." on Windows).
QStringList ReportedPaths(const QJsonObject& report) {
    QStringList paths;
    for (const auto& d : report["documents"].toArray())
        paths << QDir::fromNativeSeparators(d.toObject()["path"].toString());
    return paths;
}

class CliShardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(m_dir.isValid());
        for (const char* sub : {"in", "out", "tmp"}) QDir(m_dir.path()).mkdir(sub);
    }
    QString Path(const QString& relative) const { return m_dir.filePath(relative); }
    // Makes the file in/`name` and returns its path; empty when the system allows no such
    // name (Windows: quotes, tabs).
    QString Document(const QString& name) const {
        QFile file(Path("in/" + name));
        return file.open(QIODevice::WriteOnly) ? file.fileName() : QString();
    }

    QTemporaryDir m_dir;
};

// Every document of a list falls in exactly one of N shards, whatever the order of the list,
// and names with blanks, quotes and Chinese characters reach the run as they are.
TEST_F(CliShardTest, ShardsOfAListAreDisjointAndMakeUpTheList) {
    QStringList odd;
    for (const char* name :
         {"plain.txt", "two  spaces.txt", " leading blank.txt", "it's \"quoted\".txt",
          "报告 第一章.txt", "%1 $HOME `x`.txt", "tab\there.txt"})
        if (const QString path = Document(QString::fromUtf8(name)); !path.isEmpty()) odd << path;
    ASSERT_GE(odd.size(), 5);  // at least every name that Windows allows as well
    QStringList many;
    for (int i = 0; i < 40; ++i) many << Document(QStringLiteral("n%1.txt").arg(i));
    ASSERT_FALSE(many.contains(QString()));

    const struct {
        const char* name;
        QStringList documents;
        QList<int> counts;
    } lists[] = {{"odd names", odd, {1, 3}}, {"forty", many, {2, 5}}};
    for (const auto& list : lists) {
        for (const int count : list.counts) {
            SCOPED_TRACE(QStringLiteral("%1, %2 shards").arg(list.name).arg(count).toStdString());
            QMap<QString, int> shardOf;  // from the list in order, then reversed
            for (const bool reversed : {false, true}) {
                QStringList lines = list.documents;
                if (reversed) std::reverse(lines.begin(), lines.end());
                // Blank lines, and lines of blanks, are passed over.
                const QByteArray input = "\n" + lines.join("\n \n").toUtf8() + "\n\t\n";
                QSet<QString> seen;
                for (int index = 0; index < count; ++index) {
                    const QString report = Path(QStringLiteral("out/%1.json").arg(index));
                    const test::CliOutcome run = test::RunCli(
                        {"--list", "-", "--shard", QStringLiteral("%1/%2").arg(index).arg(count),
                         "-o", Path("out"), "--json", report},
                        Path("tmp"), input);
                    const QStringList paths = ReportedPaths(test::ReadJsonFile(report));
                    // Every document fails for good, as it has no family; a shard without any
                    // has none.
                    EXPECT_EQ(run.exitCode, paths.isEmpty() ? 0 : 3) << run.stdErr.toStdString();
                    for (const QString& path : paths) {
                        EXPECT_FALSE(seen.contains(path)) << path.toStdString();
                        seen.insert(path);
                        if (!reversed) shardOf[path] = index;
                        EXPECT_EQ(shardOf.value(path, -1), index) << path.toStdString();
                    }
                    // The run keeps the order of the list.
                    QStringList inOrder = lines;
                    inOrder.removeIf([&](const QString& p) { return !paths.contains(p); });
                    EXPECT_EQ(paths, inOrder);
                }
                EXPECT_EQ(seen, QSet<QString>(lines.cbegin(), lines.cend()));
            }
        }
    }
}

// A document's shard follows from its line as the list gives it (a CRLF's "\r" taken off),
// never from the folder the run starts in: runs started in two folders that hold the same
// files under the same names put every document in the same shard, the one of its key.
TEST_F(CliShardTest, ShardFollowsTheLineWhereverTheRunStarts) {
    const QByteArray list = "a.txt\r\n./b c.txt\r\ngone.doc\r\nsub/\r\nold.docs\r\n";
    const struct {
        const char* document;  // relative to the folder the run starts in
        const char* key;       // what puts it in its shard
    } table[] = {
        {"a.txt", "a.txt"},
        {"b c.txt", "./b c.txt"},
        {"gone.doc", "gone.doc"},    // missing: fails as not found
        {"sub/x.doc", "sub/x.doc"},  // a folder's documents, spread over the shards
        {"sub/y.docx", "sub/y.docx"},
        {"old.docs/z.doc", "old.docs"},  // a folder named like a document goes whole
    };
    QFile listFile(Path("list.txt"));
    ASSERT_TRUE(listFile.open(QIODevice::WriteOnly));
    listFile.write(list);
    listFile.close();
    constexpr int kShards = 3;
    QMap<QString, int> shardOf[2];  // by working folder: document -> shard
    for (int folder = 0; folder < 2; ++folder) {
        const QString work = Path(QStringLiteral("work%1").arg(folder));
        for (const char* sub : {"sub", "old.docs"}) ASSERT_TRUE(QDir().mkpath(work + u'/' + sub));
        for (const auto& row : table) {
            const QString path = work + u'/' + QString::fromUtf8(row.document);
            if (path.endsWith(".txt")) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            } else if (!path.endsWith("gone.doc")) {
                // A FIFO fails as not a file, without the office engine.
                ASSERT_TRUE(test::MakeNotAFile(path));
            }
        }
        for (int index = 0; index < kShards; ++index) {
            SCOPED_TRACE(
                QStringLiteral("folder %1, shard %2").arg(folder).arg(index).toStdString());
            const QString report = Path(QStringLiteral("out/%1-%2.json").arg(folder).arg(index));
            test::CliProcess run;
            run.process().setWorkingDirectory(work);
            run.start({"--list", listFile.fileName(), "--shard",
                       QStringLiteral("%1/%2").arg(index).arg(kShards), "-o", Path("out"), "--json",
                       report},
                      Path("tmp"));
            const test::CliOutcome outcome = run.finish();
            EXPECT_NE(outcome.exitCode, 2) << outcome.stdErr.toStdString();
            for (const QString& path : ReportedPaths(test::ReadJsonFile(report))) {
                const QString document = QDir(work).relativeFilePath(QDir::cleanPath(path));
                EXPECT_FALSE(shardOf[folder].contains(document)) << document.toStdString();
                shardOf[folder][document] = index;
            }
        }
    }
    EXPECT_EQ(shardOf[1], shardOf[0]);
    EXPECT_EQ(shardOf[0].size(), qsizetype(std::size(table)));
    for (const auto& row : table)
        EXPECT_EQ(shardOf[0].value(QString::fromUtf8(row.document), -1),
                  ShardIndexOf(QString::fromUtf8(row.key), kShards))
            << row.document;
}

// The part of a path never changes: a run resumed by a later version finds its documents in
// the same shard. Forty paths spread over four shards, none left empty.
TEST(DocumentShard, PartIsFixedByThePathAlone) {
    EXPECT_EQ(ShardIndexOf(QStringLiteral("/in/letter.doc"), 1), 0);
    EXPECT_EQ(ShardIndexOf(QStringLiteral("/in/letter.doc"), 7), 6);
    EXPECT_EQ(ShardIndexOf(QStringLiteral("/archive/2019/minutes.docx"), 7), 3);
    EXPECT_EQ(ShardIndexOf(QStringLiteral("/档案/报告 1.doc"), 1000), 913);
    QList<int> sizes(4, 0);
    for (int i = 0; i < 40; ++i) ++sizes[ShardIndexOf(QStringLiteral("/in/n%1.doc").arg(i), 4)];
    for (const int size : sizes) EXPECT_GE(size, 4);
}

TEST_F(CliShardTest, BadValuesAreUsageErrors) {
    const QString document = Document("a.txt");
    const QString file = Document("file");
    const struct {
        QStringList arguments;
        const char* stdErrHas;
    } cases[] = {
        {{"--shard", "3/3", document}, "invalid value \"3/3\" for --shard"},
        {{"--shard", "-1/2", document}, "invalid value \"-1/2\" for --shard"},
        {{"--shard", "0/0", document}, "invalid value \"0/0\" for --shard"},
        {{"--shard", "1", document}, "invalid value \"1\" for --shard"},
        {{"--shard", "one/two", document}, "invalid value \"one/two\" for --shard"},
        {{"--shard", "0/2/4", document}, "invalid value \"0/2/4\" for --shard"},
        {{"--progress", "xml", document}, "invalid value \"xml\" for --progress"},
        {{"--resume", document}, "--resume needs the --run-folder"},
        {{"--run-folder", Path("out/r"), "--retry-failed", document},
         "--retry-failed goes with --resume"},
        {{"--run-folder", Path("out/r"), "-o", Path("out"), document}, "cannot be given together"},
        {{"--run-folder", file, document}, "is not a directory"},
        {{"--list", Path("missing.txt")}, "cannot read the list"},
        {{"--list", Path("in")}, "cannot read the list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const test::CliOutcome run = test::RunCli(c.arguments, Path("tmp"));
        EXPECT_EQ(run.exitCode, 2) << run.stdErr.toStdString();
        EXPECT_TRUE(run.stdErr.contains(QString::fromUtf8(c.stdErrHas)))
            << run.stdErr.toStdString();
        EXPECT_EQ(QDir(Path("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' '),
                  "");
    }
}

}  // namespace
