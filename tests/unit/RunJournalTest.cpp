#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <optional>

#include "TestSupport.h"
#include "run/OutputLayout.h"
#include "run/ResumePlan.h"
#include "run/RunJournal.h"

using namespace dravello;

namespace {

// Claims the folder of `document` in `runFolder` as a run does, recording the claim in
// `journal`; returns the folder.
QString Claim(RunJournal& journal, const QString& runFolder, const QString& document) {
    const FolderClaimObserver previous =
        SetFolderClaimObserver([&journal](const QString& path, const QString& folder) {
            EXPECT_TRUE(journal.recordClaim(path, folder));
        });
    const QString folder = ClaimDocumentFolder(runFolder, document);
    SetFolderClaimObserver(previous);
    return folder;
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

}  // namespace
