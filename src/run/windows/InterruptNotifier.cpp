#include "run/InterruptNotifier.h"

#include "run/windows/ConsoleEvent.h"

#include <QMetaObject>
#include <QPointer>
#include <csignal>
#include <mutex>

namespace dravello {

namespace {

// Windows ends the process five seconds after a closed console's event (log-off and shut-down
// allow at least that much): the last clean-up is done well before.
constexpr std::chrono::seconds kLastCleanupTime{3};

std::mutex g_mutex;
QPointer<InterruptNotifier> g_notifier;        // guarded by g_mutex
InterruptNotifier::LastCleanup g_lastCleanup;  // guarded by g_mutex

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

}  // namespace

BOOL WINAPI OnConsoleEvent(DWORD event) {
    // Called on a thread of its own. The next event takes the default way: the process ends.
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    const auto deadline = std::chrono::steady_clock::now() + kLastCleanupTime;
    InterruptNotifier::LastCleanup cleanup;
    {
        std::lock_guard lock(g_mutex);
        if (!g_notifier) return FALSE;
        const int signalNumber = SignalOf(event);
        InterruptNotifier* notifier = g_notifier;
        QMetaObject::invokeMethod(
            notifier, [notifier, signalNumber] { emit notifier->interrupted(signalNumber); },
            Qt::QueuedConnection);
        cleanup = g_lastCleanup;
    }
    // Ctrl-C and Ctrl-Break leave the process to its own stop. After the other events Windows
    // ends the process as soon as this returns (and a few seconds later if it does not): the
    // front end's stop may not get that far, so the clean-up it cannot miss is done here.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && cleanup) cleanup(deadline);
    return TRUE;
}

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
    if (g_notifier == this) {
        g_notifier = nullptr;
        g_lastCleanup = nullptr;
    }
}

void InterruptNotifier::setLastCleanup(LastCleanup cleanup) {
    std::lock_guard lock(g_mutex);
    if (g_notifier == this) g_lastCleanup = std::move(cleanup);
}

QMetaObject::Connection InterruptNotifier::whenInterrupted(QObject* context,
                                                           std::function<void(int)> handler) {
    return connect(this, &InterruptNotifier::interrupted, context, std::move(handler));
}

}  // namespace dravello
