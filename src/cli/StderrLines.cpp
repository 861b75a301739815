#include "cli/StderrLines.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <cstdio>

namespace dravello {

StderrLines::StderrLines(std::function<void(const QString& line)> onLine)
    : m_onLine(std::move(onLine)) {
    int fds[2];
    std::fflush(stderr);
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    m_terminalFd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (m_terminalFd < 0 || ::dup2(fds[1], STDERR_FILENO) < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        if (m_terminalFd >= 0) ::close(m_terminalFd);
        m_terminalFd = -1;
        return;
    }
    ::close(fds[1]);
    m_readFd = fds[0];
    m_reader = std::thread([this] { readLines(); });
}

StderrLines::~StderrLines() {
    if (m_terminalFd < 0) return;
    std::fflush(stderr);
    // Putting the terminal back closes the pipe's last write end: the reader sees its end.
    ::dup2(m_terminalFd, STDERR_FILENO);
    m_reader.join();
    ::close(m_readFd);
    ::close(m_terminalFd);
}

void StderrLines::readLines() {
    QByteArray pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            m_onLine(QString::fromUtf8(pending.left(end)));
    }
    if (!pending.isEmpty()) m_onLine(QString::fromUtf8(pending));
}

}  // namespace dravello
