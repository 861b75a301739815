#include "Platform.h"

#include <windows.h>

#include <QDir>
#include <csignal>

namespace dravello::test {

bool MakeNotAFile(const QString& path) {
    return QDir().mkdir(path);
}

bool SetModifiedTime(const QString& path, const QDateTime& time) {
    // A folder opens only with backup semantics.
    const HANDLE file = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                                    FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // 100-nanosecond steps since 1601-01-01 (UTC).
    constexpr qint64 kEpochDifferenceMs = 11644473600000;
    const quint64 ticks = quint64(time.toMSecsSinceEpoch() + kEpochDifferenceMs) * 10000;
    FILETIME written{DWORD(ticks & 0xffffffff), DWORD(ticks >> 32)};
    const bool set = SetFileTime(file, nullptr, nullptr, &written) != 0;
    CloseHandle(file);
    return set;
}

int HangUpSignal() {
    return SIGBREAK;
}

void SendSignal(int signalNumber) {
    GenerateConsoleCtrlEvent(signalNumber == SIGINT ? CTRL_C_EVENT : CTRL_BREAK_EVENT, 0);
}

}  // namespace dravello::test
