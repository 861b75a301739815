/*
 * Turns SIGINT, SIGTERM and SIGHUP into the Qt signal interrupted: the handler only writes the
 * signal's number to a pipe, and the event loop reads it and emits, which is not safe inside a
 * handler.
 */
#include "run/InterruptNotifier.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace dravello {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_pipe[2] = {-1, -1};

void OnSignal(int signalNumber) {
    // A second signal of the same kind ends the process, even if the event loop is stuck.
    std::signal(signalNumber, SIG_DFL);
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

InterruptNotifier::InterruptNotifier(QObject* parent) : QObject(parent) {
    // Non-blocking, so that the read loop below ends once the pipe is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1) emit interrupted(byte);
    });
    m_watch = std::move(notifier);
    for (int s : kSignals) std::signal(s, OnSignal);
}

void InterruptNotifier::setLastCleanup(LastCleanup) {
    // SIGTERM and SIGHUP end nothing by themselves: the front end's own stop cleans up.
}

InterruptNotifier::~InterruptNotifier() {
    // Handlers go first, so that none writes to a closed pipe.
    for (int s : kSignals) std::signal(s, SIG_DFL);
    m_watch.reset();
    for (int& fd : g_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

QMetaObject::Connection InterruptNotifier::whenInterrupted(QObject* context,
                                                           std::function<void(int)> handler) {
    return connect(this, &InterruptNotifier::interrupted, context, std::move(handler));
}

}  // namespace dravello
