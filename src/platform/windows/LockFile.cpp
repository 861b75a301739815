#include "platform/LockFile.h"

#include <windows.h>

#include "platform/windows/WidePath.h"

namespace dravello {

namespace {

// The lock is on one byte far past the content: Windows locks bar reads of the bytes they
// cover, and this one covers none that anybody reads.
constexpr DWORD kLockOffsetHigh = 0x7fffffff;

HANDLE HandleOf(qintptr handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

LockFile::~LockFile() {
    if (m_handle != -1) CloseHandle(HandleOf(m_handle));
}

LockFile::Taken LockFile::take(const QString& path, QByteArray* holder) {
    // A link planted at `path` (which the holder's name would then overwrite) is opened as the
    // link it is and refused, as is anything but a regular file of one name.
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Taken::Failed;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) || info.nNumberOfLinks != 1 ||
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        CloseHandle(file);
        return Taken::Failed;
    }
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        char content[256] = {};
        DWORD n = 0;
        *holder = ReadFile(file, content, sizeof content - 1, &n, nullptr) && n > 0
                      ? QByteArray(content, int(n))
                      : QByteArray();
        CloseHandle(file);
        return Taken::Held;
    }
    m_handle = reinterpret_cast<qintptr>(file);
    return Taken::Yes;
}

void LockFile::name(const QByteArray& name) {
    const HANDLE file = HandleOf(m_handle);
    DWORD written = 0;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        SetEndOfFile(file))
        WriteFile(file, name.constData(), DWORD(name.size()), &written, nullptr);
}

}  // namespace dravello
