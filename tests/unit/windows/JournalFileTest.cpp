// How the journal's handle is opened on Windows. Wine does not check a handle's access in
// LockFileEx, Windows does: NtLockFile refuses (ERROR_ACCESS_DENIED) a handle granted neither
// FILE_READ_DATA nor FILE_WRITE_DATA. So the test asks the system what the handle was granted
// instead of relying on the lock to fail.
#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/JournalFile.h"

using namespace dravello;

namespace {

ACCESS_MASK GrantedAccess(HANDLE handle) {
    PUBLIC_OBJECT_BASIC_INFORMATION info{};
    ULONG length = 0;
    const NTSTATUS status =
        NtQueryObject(handle, ObjectBasicInformation, &info, sizeof info, &length);
    EXPECT_EQ(status, 0) << "NtQueryObject";
    return info.GrantedAccess;
}

TEST(JournalFile, HandleMayTakeTheLockAndWritesOnlyAtTheEnd) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("journal.jsonl");
    JournalFile journal;
    QString error;
    ASSERT_EQ(journal.create(path, &error), JournalFile::Created::Yes) << error.toStdString();
    const HANDLE handle = reinterpret_cast<HANDLE>(journal.nativeHandle());

    const ACCESS_MASK granted = GrantedAccess(handle);
    // What LockFileEx needs on Windows (either one does)...
    EXPECT_NE(granted & (FILE_READ_DATA | FILE_WRITE_DATA), 0u) << std::hex << granted;
    // ... appending, and no write at any other place: every write goes to the end.
    EXPECT_NE(granted & FILE_APPEND_DATA, 0u) << std::hex << granted;
    EXPECT_EQ(granted & FILE_WRITE_DATA, 0u) << std::hex << granted;
    // (a handle that may not wait would fail the synchronous calls)
    EXPECT_NE(granted & SYNCHRONIZE, 0u) << std::hex << granted;

    ASSERT_TRUE(journal.lock(&error)) << error.toStdString();
    EXPECT_TRUE(JournalFile::WriterRunning(path));

    // Another writer's line lands between two of ours: ours still go after it, to the end.
    qsizetype written = 0;
    ASSERT_TRUE(journal.append("first\n", &written, &error)) << error.toStdString();
    {
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::Append));
        other.write("other\n");
    }
    ASSERT_TRUE(journal.append("second\n", &written, &error)) << error.toStdString();

    // The read access that the lock needs is a real one: the handle reads what was written.
    char bytes[64] = {};
    DWORD read = 0;
    OVERLAPPED at{};  // from the start of the file
    ASSERT_TRUE(ReadFile(handle, bytes, sizeof bytes, &read, &at)) << GetLastError();
    EXPECT_EQ(QByteArray(bytes, int(read)), QByteArray("first\nother\nsecond\n"));

    journal.close();
    EXPECT_FALSE(JournalFile::WriterRunning(path));
}

}  // namespace
