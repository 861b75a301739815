#include "run/InterruptNotifier.h"

#include <windows.h>

#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <csignal>
#include <mutex>

namespace dravello {

namespace {

std::mutex g_mutex;
QPointer<InterruptNotifier> g_notifier;  // guarded by g_mutex

// The signal that the console's event stands for.
int SignalOf(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return SIGINT;
        case CTRL_BREAK_EVENT:
            return SIGBREAK;
        default:
            return SIGTERM;  // the console closed, the user logged off, shutdown
    }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    // Called on a thread of its own. The next event takes the default way: the process ends.
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    std::lock_guard lock(g_mutex);
    if (!g_notifier) return FALSE;
    const int signalNumber = SignalOf(event);
    InterruptNotifier* notifier = g_notifier;
    QMetaObject::invokeMethod(
        notifier, [notifier, signalNumber] { emit notifier->interrupted(signalNumber); },
        Qt::QueuedConnection);
    return TRUE;
}

}  // namespace

InterruptNotifier::InterruptNotifier(QObject* parent) : QObject(parent) {
    {
        std::lock_guard lock(g_mutex);
        g_notifier = this;
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptNotifier::~InterruptNotifier() {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    std::lock_guard lock(g_mutex);
    if (g_notifier == this) g_notifier = nullptr;
}

}  // namespace dravello
