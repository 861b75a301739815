#include "app/SingleInstance.h"

#include <windows.h>

#include "ui/UiTexts.h"

namespace dravello {

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent), m_key(std::move(key)) {}

SingleInstance::~SingleInstance() {
    if (m_mutex) CloseHandle(reinterpret_cast<HANDLE>(m_mutex));
}

QString SingleInstance::DefaultKey() {
    return QStringLiteral("Dravello");
}

QString SingleInstance::LockPath(const QString&) {
    return {};  // the mutex itself is the test
}

bool SingleInstance::claim() {
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(m_key.utf16()));
    if (!mutex) {
        // One that exists but may not be opened: an instance runs with other rights (started
        // elevated, whose mutex only administrators may open).
        if (GetLastError() == ERROR_ACCESS_DENIED) {
            tellRunningInstance();
            return false;
        }
        // A mutex that cannot be made for another reason: this start carries on as the first.
        return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        m_mutex = reinterpret_cast<qintptr>(mutex);
        return true;
    }
    tellRunningInstance();
    CloseHandle(mutex);
    return false;
}

bool SingleInstance::tellRunningInstance() const {
    // A window with another title, or none yet: the calls act on no window.
    const HWND window =
        FindWindowW(nullptr, reinterpret_cast<LPCWSTR>(TheUiTexts().windowTitle.utf16()));
    // A minimised window is restored to its place; SW_SHOW alone would leave it an icon.
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(window);
    FlashWindow(window, TRUE);
    return window != nullptr;
}

}  // namespace dravello
