#include "Platform.h"

#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <csignal>
#include <cstdio>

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

bool CanSendSignals() {
    // A test program started without a console (as CTest under Wine starts it) has none for the
    // events to go through, and Wine makes none for it here.
    return GetConsoleWindow() || AllocConsole();
}

void SendSignal(int signalNumber) {
    GenerateConsoleCtrlEvent(signalNumber == SIGINT ? CTRL_C_EVENT : CTRL_BREAK_EVENT, 0);
}

bool MakeLink(const QString& target, const QString& link) {
    const DWORD folder = QFileInfo(target).isDir() ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    // (0x2: allowed without the privilege where the system is in developer mode)
    return CreateSymbolicLinkW(QDir::toNativeSeparators(link).toStdWString().c_str(),
                               QDir::toNativeSeparators(target).toStdWString().c_str(),
                               folder | 0x2) != 0;
}

AboutMenuEntry FindAboutMenuEntry(QWidget& window) {
    const HWND handle = reinterpret_cast<HWND>(window.winId());
    constexpr UINT kAboutCommand = 0x0010;
    wchar_t text[256] = {};
    const int length =
        GetMenuStringW(GetSystemMenu(handle, FALSE), kAboutCommand, text, 256, MF_BYCOMMAND);
    if (length <= 0) return {};
    // Chosen, the entry arrives from the menu's own loop, which a test cannot drive here: the
    // entry's text is checked, the box's opening through it is not.
    return {QString::fromWCharArray(text, length), {}};
}

}  // namespace dravello::test
