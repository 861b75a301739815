/*
 * Carries signals into Qt's event loop through a pipe: the handler writes the signal number as one
 * byte, and a socket notifier reads it and emits interrupted(). The pipe is global to the process,
 * so only one notifier may exist at a time.
 */
#include "run/InterruptNotifier.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace dravello {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_pipe[2] = {-1, -1};

void OnSignal(int signalNumber) {
    std::signal(signalNumber, SIG_DFL);
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Only async-signal-safe calls may run here, which rules out emitting directly; a full pipe
    // drops the byte instead of blocking.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

InterruptNotifier::InterruptNotifier(QObject* parent) : QObject(parent) {
    // Without a pipe no handler is installed, and the signals keep their current action.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1) emit interrupted(byte);
    });
    for (int s : kSignals) std::signal(s, OnSignal);
}

InterruptNotifier::~InterruptNotifier() {
    // The handlers go before the pipe is closed, so a late signal does not write to a closed
    // descriptor.
    for (int s : kSignals) std::signal(s, SIG_DFL);
    m_notifier.reset();
    for (int& fd : g_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace dravello
