#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCryptographicHash>
#include <QSysInfo>
#include <QTemporaryDir>

#include <optional>
#include <vector>

#include "Platform.h"
#include "TestSupport.h"
#include "run/OutputLayout.h"
#include "run/ResumePlan.h"
#include "run/RunJournal.h"

using namespace dravello;

namespace {

// Claims the folder of `document` in `runFolder` as a run does, recording the claim in
// `journal`; returns the folder.
QString Claim(RunJournal& journal, const QString& runFolder, const QString& document) {
    return ClaimDocumentFolder(runFolder, document,
                               [&journal](const QString& path, const QString& folder) {
                                   EXPECT_TRUE(journal.recordClaim(path, folder));
                               });
}

void WritePage(const QString& folder, int index) {
    QFile page(PageFilePath(folder, index, QStringLiteral(".jpg")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("page");
}

QStringList Folders(const QString& runFolder) {
    return QDir(runFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// A run folder after a writer that ended (killed, or failed documents) and one that still
// runs: what a resumed run skips, converts again and removes.
TEST(RunJournal, ResumeSkipsFinishedDocumentsAndRemovesOnlyHalfWrittenFolders) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString run = dir.filePath("run");
    ASSERT_TRUE(QDir().mkdir(run));
    const QString a = "/in/a.docx", b = "/in/b.docx", otherB = "/in/x/b.docx", c = "/in/c.docx",
                  d = "/in/d.docx";
    {
        RunJournal ended;
        QString error;
        ASSERT_TRUE(ended.open(run, &error)) << error.toStdString();
        EXPECT_EQ(QFileInfo(ended.path()).fileName(), QStringLiteral("journal-%1-%2.jsonl")
                                                          .arg(QSysInfo::machineHostName())
                                                          .arg(QCoreApplication::applicationPid()));
        const QString aFolder = Claim(ended, run, a);
        WritePage(aFolder, 0);
        EXPECT_TRUE(ended.recordFinished(a, aFolder, 1));
        WritePage(Claim(ended, run, b), 0);       // killed while writing its pages
        WritePage(Claim(ended, run, otherB), 0);  // b(2)_word: a document of another shard
        const QString cFolder = Claim(ended, run, c);
        WritePage(cFolder, 0);
        EXPECT_TRUE(ended.recordFinished(c, cFolder, 1));
        ASSERT_TRUE(QDir(cFolder).removeRecursively());  // removed by hand: converted again
        // A document named b(3) finished in b(3)_word, which b's claim, cut short by a race
        // for the name, also names; a line that names a folder outside the run folder; a line
        // cut short by the kill.
        ASSERT_TRUE(QDir().mkdir(run + "/b(3)_word"));
        QFile journal(ended.path());
        ASSERT_TRUE(journal.open(QIODevice::Append));
        journal.write(
            "{\"finished\":\"b(3)_word/\",\"path\":\"/in/y/b(3).docx\",\"pages\":0}\n"
            "{\"claimed\":\"b(3)_word/\",\"path\":\"/in/b.docx\"}\n"
            "{\"claimed\":\"../\",\"path\":\"/in/b.docx\"}\n{\"finished\":\"b_wo");
    }
    std::optional<RunJournal> running(std::in_place);
    QString error;
    ASSERT_TRUE(running->open(run, &error)) << error.toStdString();
    EXPECT_TRUE(running->path().endsWith(QStringLiteral("-2.jsonl")));  // a journal of its own
    WritePage(Claim(*running, run, d), 0);
    EXPECT_EQ(Folders(run), (QStringList{"a_word", "b(2)_word", "b(3)_word", "b_word", "d_word"}));

    const ResumePlan plan = PlanResume(run, {a, b, c, d});
    EXPECT_EQ(plan.documents, (QStringList{b, c, d}));
    EXPECT_EQ(plan.finishedBefore, 1);
    EXPECT_EQ(plan.halfWrittenFolders, QStringList{run + "/b_word/"});
    EXPECT_EQ(RemoveHalfWrittenFolders(plan), QStringList());
    EXPECT_EQ(Folders(run), (QStringList{"a_word", "b(2)_word", "b(3)_word", "d_word"}));
    // Once the running writer has ended, what it left unfinished is half-written too.
    running.reset();
    EXPECT_EQ(PlanResume(run, {d}).halfWrittenFolders, QStringList{run + "/d_word/"});
}

// A half-written folder is removed without following a link: one that has become a link is
// left alone (and what it points at untouched), and a link inside one is removed as a link.
TEST(RunJournal, ResumeRemovesNothingThroughALink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString run = dir.filePath("run"), elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkdir(run));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    WritePage(elsewhere + u'/', 0);
    const QString a = "/in/a.docx", b = "/in/b.docx";
    {
        RunJournal ended;
        QString error;
        ASSERT_TRUE(ended.open(run, &error)) << error.toStdString();
        const QString aFolder = Claim(ended, run, a);
        WritePage(aFolder, 0);
        if (!test::MakeLink(elsewhere, aFolder + "inner"))
            GTEST_SKIP() << "this system makes no symbolic links here";
        ASSERT_TRUE(test::MakeLink(elsewhere + "/0.jpg", aFolder + "1.jpg"));
        // b's folder replaced by a link to another folder after the kill.
        const QString bFolder = Claim(ended, run, b);
        ASSERT_TRUE(QDir(bFolder).removeRecursively());
        ASSERT_TRUE(test::MakeLink(elsewhere, run + "/b_word"));
        if (!QFileInfo(run + "/b_word").isSymLink())
            GTEST_SKIP() << "the links made here are not shown as links (Wine's are not)";
    }
    const ResumePlan plan = PlanResume(run, {a, b});
    EXPECT_EQ(plan.halfWrittenFolders, QStringList{run + "/a_word/"});
    EXPECT_EQ(plan.linkedFolders, QStringList{run + "/b_word/"});
    EXPECT_EQ(RemoveHalfWrittenFolders(plan), QStringList());
    EXPECT_EQ(QDir(run).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{"b_word"});
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files), QStringList{"0.jpg"});
    // A folder that becomes a link between the plan and the removal is not removed through.
    ResumePlan raced;
    raced.halfWrittenFolders << run + "/b_word/";
    EXPECT_EQ(RemoveHalfWrittenFolders(raced), raced.halfWrittenFolders);
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files), QStringList{"0.jpg"});
}

// A folder that an ended writer left half-written is removed once that writer has ended, even
// when another writer has since finished its document in a folder of its own; and a claim is
// journaled only for the folder that the claiming writer made.
TEST(RunJournal, HalfWrittenFolderGoesWhoeverFinishedItsDocument) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString run = dir.filePath("run");
    ASSERT_TRUE(QDir().mkdir(run));
    const QString b = "/in/b.docx";
    std::optional<RunJournal> first(std::in_place);
    RunJournal second;
    QString error;
    ASSERT_TRUE(first->open(run, &error)) << error.toStdString();
    ASSERT_TRUE(second.open(run, &error)) << error.toStdString();
    WritePage(Claim(*first, run, b), 0);  // the first run is killed here
    const QString again = Claim(second, run, b);
    EXPECT_EQ(again, run + "/b(2)_word/");
    WritePage(again, 0);
    EXPECT_TRUE(second.recordFinished(b, again, 1));
    QFile journal(second.path());
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const QJsonObject claim = QJsonDocument::fromJson(journal.readLine()).object();
    EXPECT_EQ(claim[RunJournal::kClaimed].toString(), "b(2)_word/");
    EXPECT_EQ(claim[RunJournal::kPath].toString(), b);
    EXPECT_GT(claim[RunJournal::kAt].toInteger(), 0);
    // No folder made, no claim: a run folder that is gone.
    QTemporaryDir gone;
    Claim(second, gone.filePath("missing"), "/in/c.docx");

    // While the first writer runs, its folder is its own.
    EXPECT_EQ(PlanResume(run, {b}).halfWrittenFolders, QStringList());
    first.reset();
    const ResumePlan plan = PlanResume(run, {b});
    EXPECT_EQ(plan.documents, QStringList());
    EXPECT_EQ(plan.finishedBefore, 1);
    EXPECT_EQ(plan.halfWrittenFolders, QStringList{run + "/b_word/"});
    QFile lines(second.path());
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    EXPECT_EQ(lines.readAll().count("claimed"), 1);
}

// Two live runs of the same documents, in any order, cannot both hold the run folder's lock on
// them; the second learns whose journal holds it. Other documents, or the same ones once the
// first has ended, are free.
TEST(RunJournal, OneLiveRunAtATimeForTheSameDocuments) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString run = dir.path();
    const QStringList documents{"/in/a.docx", "/in/b.docx"};
    std::optional<RunJournal> first(std::in_place);
    QString error, holder;
    ASSERT_TRUE(first->open(run, &error)) << error.toStdString();
    ASSERT_TRUE(first->lockDocuments(documents, &holder));
    {
        RunJournal same;
        ASSERT_TRUE(same.open(run, &error));
        EXPECT_FALSE(same.lockDocuments({documents[1], documents[0]}, &holder));
        EXPECT_EQ(holder, QFileInfo(first->path()).fileName());
        RunJournal other;
        ASSERT_TRUE(other.open(run, &error));
        EXPECT_TRUE(other.lockDocuments({documents[0]}, &holder));
    }
    first.reset();
    RunJournal later;
    ASSERT_TRUE(later.open(run, &error));
    EXPECT_TRUE(later.lockDocuments(documents, &holder));
}

// Journals of several writers say different things of one document or one folder over time:
// the latest line holds, by its time, whichever journal it is in.
TEST(RunJournal, ResumeTakesTheLatestLineOfEachDocumentAndFolder) {
    const QString b = "/in/b.docx", otherB = "/in/x/b.docx";
    struct Line {
        const char* journal;
        qint64 at;
        const char* key;    // claimed, finished or failed
        const char* value;  // its folder or reason
        QString path;
    };
    const struct {
        const char* name;
        std::vector<Line> lines;
        QStringList documents;  // converted again
        QStringList halfWritten;
        qsizetype failedBefore;
    } cases[] = {
        {"a folder of another shard's, removed and made again for this one's document",
         {{"a", 100, "claimed", "b_word/", otherB}, {"b", 200, "claimed", "b_word/", b}},
         {b},
         {"b_word/"},
         0},
        {"a folder of this shard's, removed and made again for another shard's document",
         {{"b", 100, "claimed", "b_word/", b}, {"a", 200, "claimed", "b_word/", otherB}},
         {b},
         {},
         0},
        {"finished in the folder after its claim",
         {{"a", 100, "claimed", "b_word/", b}, {"a", 150, "finished", "b_word/", b}},
         {},
         {},
         0},
        {"failed for good, then converted",
         {{"a", 100, "failed", "password", b},
          {"b", 200, "claimed", "b_word/", b},
          {"b", 300, "finished", "b_word/", b}},
         {},
         {},
         0},
        {"failed for good, then for a reason a new try may mend",
         {{"b", 100, "failed", "unreadable", b}, {"a", 200, "failed", "machine", b}},
         {b},
         {},
         0},
        {"failed for a reason a new try may mend, then for good",
         {{"b", 300, "failed", "password", b}, {"a", 200, "failed", "machine", b}},
         {},
         {},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString run = dir.path();
        ASSERT_TRUE(QDir().mkpath(RunJournal::FolderOf(run)));
        ASSERT_TRUE(QDir().mkpath(run + "/b_word"));
        for (const Line& line : c.lines) {
            QFile journal(RunJournal::FolderOf(run) + "/journal-" + line.journal + ".jsonl");
            ASSERT_TRUE(journal.open(QIODevice::Append));
            QJsonObject object{{RunJournal::kAt, line.at}, {RunJournal::kPath, line.path}};
            object[QLatin1String(line.key)] = QLatin1String(line.value);
            journal.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
        }
        const ResumePlan plan = PlanResume(run, {b});
        EXPECT_EQ(plan.documents, c.documents);
        QStringList halfWritten;
        for (const QString& folder : c.halfWritten) halfWritten << run + u'/' + folder;
        EXPECT_EQ(plan.halfWrittenFolders, halfWritten);
        EXPECT_EQ(plan.failedBefore, c.failedBefore);
    }
}

// The run folder's lock on a set of documents is never taken through a link planted at its
// name: what the link points at stays as it was.
TEST(RunJournal, DocumentsLockFollowsNoLink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString run = dir.filePath("run"), outside = dir.filePath("outside.txt");
    ASSERT_TRUE(QDir().mkpath(RunJournal::FolderOf(run)));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QStringList documents{"/in/a.docx"};
    const QByteArray key =
        QCryptographicHash::hash(documents.join(u'\n').toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    const QString lock = RunJournal::FolderOf(run) + "/documents-" + key + ".lock";
    if (!test::MakeLink(outside, lock) || !QFileInfo(lock).isSymLink())
        GTEST_SKIP() << "this system makes no symbolic links shown as links here";
    RunJournal journal;
    QString error, holder;
    ASSERT_TRUE(journal.open(run, &error)) << error.toStdString();
    journal.lockDocuments(documents, &holder);
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
    EXPECT_TRUE(QFileInfo(lock).isSymLink());
}

// A document that failed for a reason that a new try cannot change is passed over by a resumed
// run, unless failed documents are to be tried again; one that failed otherwise is tried again.
TEST(RunJournal, ResumePassesOverDocumentsThatFailedForGood) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString run = dir.path();
    const QString locked = "/in/locked.docx", slow = "/in/slow.docx", gone = "/in/gone.docx";
    {
        RunJournal ended;
        QString error;
        ASSERT_TRUE(ended.open(run, &error)) << error.toStdString();
        EXPECT_TRUE(ended.recordFailed(locked, FailureReason::PasswordProtected));
        EXPECT_TRUE(ended.recordFailed(gone, FailureReason::NotFound));
        // Written by hand: a reason that a new try may mend, and one of no known key.
        QFile journal(ended.path());
        ASSERT_TRUE(journal.open(QIODevice::Append));
        journal.write(
            "{\"failed\":\"timed-out\",\"path\":\"/in/slow.docx\"}\n"
            "{\"failed\":\"some-day\",\"path\":\"/in/slow.docx\"}\n");
    }
    const ResumePlan plan = PlanResume(run, {locked, slow, gone});
    EXPECT_EQ(plan.documents, QStringList{slow});
    EXPECT_EQ(plan.failedBefore, 2);
    const ResumePlan retry = PlanResume(run, {locked, slow, gone}, true);
    EXPECT_EQ(retry.documents, (QStringList{locked, slow, gone}));
    EXPECT_EQ(retry.failedBefore, 0);
}

}  // namespace
