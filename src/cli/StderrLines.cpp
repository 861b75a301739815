#include "cli/StderrLines.h"

#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <cstdio>

#include "cli/StderrPipe.h"

namespace dravello {

StderrLines::StderrLines(std::function<void(const QString& line)> onLine)
    : m_onLine(std::move(onLine)) {
    std::fflush(stderr);
    if (!RedirectStderrToPipe(&m_readFd, &m_terminalFd)) return;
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
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            // A line ends in "\r\n" where the C run-time writes text so (Windows).
            const qsizetype length = end > 0 && pending[end - 1] == '\r' ? end - 1 : end;
            m_onLine(QString::fromUtf8(pending.left(length)));
        }
    }
    if (!pending.isEmpty()) m_onLine(QString::fromUtf8(pending));
}

}  // namespace dravello
