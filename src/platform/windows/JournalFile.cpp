#include "platform/JournalFile.h"

#include <windows.h>

#include "platform/windows/WidePath.h"

namespace dravello {

namespace {

// The writer's lock is on one byte far past any journal's end: Windows locks bar reads and
// writes of the bytes they cover, and this one covers none that anybody reads.
constexpr DWORD kLockOffsetHigh = 0x7fffffff;

HANDLE HandleOf(qintptr handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool LockByte(HANDLE file, DWORD flags) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

QString LastErrorText() {
    return SystemErrorText(GetLastError());
}

}  // namespace

JournalFile::~JournalFile() {
    close();
}

JournalFile::Created JournalFile::create(const QString& path, QString* error) {
    close();
    // Readers may open it meanwhile. Writes go to the end: the handle may append
    // (FILE_APPEND_DATA) but not write elsewhere (no FILE_WRITE_DATA). It may also read,
    // since LockFileEx takes only a handle that may read or write the file's data.
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        m_handle = reinterpret_cast<qintptr>(file);
        return Created::Yes;
    }
    if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
        return Created::Exists;
    *error = LastErrorText();
    return Created::Failed;
}

bool JournalFile::lock(QString* error) {
    if (LockByte(HandleOf(m_handle), LOCKFILE_EXCLUSIVE_LOCK)) return true;
    *error = LastErrorText();
    return false;
}

bool JournalFile::append(const QByteArray& bytes, qsizetype* written, QString* error) {
    *written = 0;
    while (*written < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(HandleOf(m_handle), bytes.constData() + *written,
                       DWORD(bytes.size() - *written), &n, nullptr) ||
            n == 0) {
            *error = LastErrorText();
            return false;
        }
        *written += n;
    }
    return true;
}

bool JournalFile::sync(QString* error) {
    if (FlushFileBuffers(HandleOf(m_handle))) return true;
    *error = LastErrorText();
    return false;
}

qintptr JournalFile::nativeHandle() const {
    return m_handle;
}

bool JournalFile::isOpen() const {
    return m_handle != -1;
}

void JournalFile::close() {
    if (m_handle != -1) CloseHandle(HandleOf(m_handle));  // which releases the lock
    m_handle = -1;
}

bool JournalFile::WriterRunning(const QString& path) {
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool free = LockByte(file, LOCKFILE_FAIL_IMMEDIATELY);
    CloseHandle(file);
    return !free;
}

bool JournalFile::SyncPath(const QString& path, QString* error) {
    const std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *error = LastErrorText();
        return false;
    }
    // Windows keeps a folder's names with the files' own records: only files are flushed,
    // which takes a handle that may write.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = LastErrorText();
        return false;
    }
    const bool synced = FlushFileBuffers(file) != 0;
    if (!synced) *error = LastErrorText();
    CloseHandle(file);
    return synced;
}

}  // namespace dravello
