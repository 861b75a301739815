#include <windows.h>
// (after windows.h, which it needs)
#include <shellapi.h>

#include <QDir>
#include <QUrl>

#include "ui/SystemDesktopShell.h"

namespace dravello {

void SystemDesktopShell::open(const QString& urlOrPath) {
    // A web address opens in the browser; anything else is a folder, shown by Explorer
    // ("C:" and the like read as a scheme of one letter: a drive). The result is not looked at.
    const QString scheme = QUrl(urlOrPath).scheme();
    const bool web = scheme.size() > 1;
    const QString file = web ? urlOrPath : QDir::toNativeSeparators(urlOrPath);
    ShellExecuteW(nullptr, web ? L"open" : L"explore", reinterpret_cast<LPCWSTR>(file.utf16()),
                  nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace dravello
