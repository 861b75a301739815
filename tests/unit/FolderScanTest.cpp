/*
 * Runs ScanFolderForDocuments and FileTimeKey against real temporary folders rather than a fake
 * file system. The entries are created first and given fixed local times afterwards, so the
 * expected order does not depend on when the test runs. The scan appends full paths to the
 * caller's list, newest first, and the tests compare that list as a whole. The time key is checked
 * separately as a plain number.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Platform.h"
#include "list/FolderScan.h"

using namespace dravello;

namespace {

// Sets the last-write time of a file or folder to a local time.
void SetModified(const QString& path, const QDateTime& local) {
    // ASSERT_TRUE leaves only this helper: the calling test goes on with the failure recorded.
    ASSERT_TRUE(test::SetModifiedTime(path, local)) << path.toStdString();
}

QDateTime Local(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

void MakeFile(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

struct Entry {
    const char* name;  // a trailing "/" makes a folder
    QDateTime modified;
};

}  // namespace

// The names that must not match carry the latest date, 30 July, so one let in by mistake would
// land at the front. The files in old/ show that subfolders are not searched, while archive.doc/
// shows that a folder with a matching name is itself collected.
TEST(FolderScan, CollectsMatchingEntriesOfTheFolderNewestFirst) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Entry entries[] = {
        {"a.doc", Local(2016, 7, 20, 10, 0, 0, 7)},
        {"C.DOC", Local(2016, 7, 20, 10, 0, 0, 500)},
        {"b.docx", Local(2016, 7, 21, 9, 0, 0, 0)},
        // same millisecond as b.docx: "*.doc" is searched first, so it stays in front
        {".hidden.doc", Local(2016, 7, 21, 9, 0, 0, 0)},
        {"~$draft.docx", Local(2016, 7, 19, 8, 0, 0, 0)},
        {"archive.doc/", Local(2016, 7, 22, 8, 0, 0, 0)},
        {"c.txt", Local(2016, 7, 30, 8, 0, 0, 0)},
        {"d.docm", Local(2016, 7, 30, 8, 0, 0, 0)},
        {"e.doc.bak", Local(2016, 7, 30, 8, 0, 0, 0)},
        {"old/", Local(2016, 7, 30, 8, 0, 0, 0)},
        {"old/x.doc", Local(2016, 7, 30, 8, 0, 0, 0)},
        {"old/y.docx", Local(2016, 7, 30, 8, 0, 0, 0)},
    };
    for (const Entry& e : entries) {
        const QString path = dir.filePath(QString::fromUtf8(e.name));
        if (path.endsWith(u'/'))
            ASSERT_TRUE(QDir().mkpath(path));
        else
            MakeFile(path);
    }
    // A second pass is needed because creating old/x.doc changes the modification time of old/
    // itself.
    for (const Entry& e : entries) SetModified(dir.filePath(QString::fromUtf8(e.name)), e.modified);

    // The entry already in the list must stay first: the scan sorts and adds only its own finds.
    QStringList result{"kept"};
    ScanFolderForDocuments(dir.path(), result);

    QStringList expected{"kept"};
    for (const char* name :
         {"archive.doc", ".hidden.doc", "b.docx", "C.DOC", "a.doc", "~$draft.docx"})
        expected << dir.path() + u'/' + QString::fromUtf8(name);
    EXPECT_EQ(result, expected);

    // A trailing separator on the folder does not double it in the paths.
    QStringList again;
    ScanFolderForDocuments(dir.path() + u'/', again);
    // This list started empty, so the expected one is compared without its "kept" entry.
    EXPECT_EQ(again, expected.mid(1));
}

TEST(FolderScan, EmptyOrMissingFolderFindsNothing) {
    QTemporaryDir dir;
    MakeFile(dir.filePath("notes.txt"));
    for (const QString& folder : {dir.path(), dir.filePath("missing")}) {
        QStringList result;
        ScanFolderForDocuments(folder, result);
        EXPECT_TRUE(result.isEmpty()) << folder.toStdString();
    }
}

TEST(FolderScan, HasNoEntryLimit) {
    QTemporaryDir dir;
    for (int i = 0; i < 1100; ++i) MakeFile(dir.filePath(QString::number(i) + ".docx"));
    QStringList result;
    ScanFolderForDocuments(dir.path(), result);
    EXPECT_EQ(result.size(), 1100);
}

TEST(FolderScan, TimeKeyIsTheLocalLastWriteTimeToTheMillisecond) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.doc");
    MakeFile(path);
    SetModified(path, Local(2016, 7, 20, 9, 5, 3, 7));
    // The digits read as year, month, day, hour, minute, second and three of milliseconds: 2016 07
    // 20 09 05 03 007. Comparing keys as numbers therefore compares times.
    EXPECT_EQ(FileTimeKey(path), 20160720090503007LL);
    // A missing file gives 0, which sorts below the key of any real date.
    EXPECT_EQ(FileTimeKey(dir.filePath("gone.doc")), 0);
}
