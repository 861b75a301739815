#include "cli/CliProgress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>

namespace dravello {

namespace {

constexpr int kBarCells = 20;
constexpr int kNameWidth = 30;

// Columns of the terminal behind `fd`; a bar wider than that would wrap and could not be
// redrawn in place.
int TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

QString Elided(const QString& name) {
    return name.size() <= kNameWidth ? name : name.left(kNameWidth - 3) + QStringLiteral("...");
}

}  // namespace

CliProgress::CliProgress(int documentCount, bool terminal)
    : m_total(documentCount), m_terminal(terminal), m_outputFd(STDERR_FILENO) {
    m_clock.start();
}

void CliProgress::setOutputFd(int fd) {
    std::lock_guard lock(m_mutex);
    m_outputFd = fd;
}

void CliProgress::write(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(m_outputFd, bytes.constData() + done,
                                  static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += n;
    }
}

void CliProgress::start(const QString& firstDocument) {
    std::lock_guard lock(m_mutex);
    m_clock.restart();
    m_current = firstDocument;
    drawBarLocked();
}

void CliProgress::documentFinished(int index, const DocumentResult& result, const QString& next) {
    std::lock_guard lock(m_mutex);
    ++m_done;
    m_pages += result.pages;
    m_current = next;
    const QString counter = QStringLiteral("[%1/%2]").arg(index + 1).arg(m_total);
    if (result.status == DocumentResult::Status::Converted) {
        if (!m_terminal)
            printLineLocked(QStringLiteral("%1 converted %2: %3 %4")
                                .arg(counter, result.path)
                                .arg(result.pages)
                                .arg(result.pages == 1 ? "page" : "pages"));
    } else {
        printLineLocked(QStringLiteral("%1 failed %2: %3").arg(counter, result.path, result.error));
    }
    drawBarLocked();
}

void CliProgress::message(const QString& text) {
    std::lock_guard lock(m_mutex);
    printLineLocked(text);
    drawBarLocked();
}

void CliProgress::refresh() {
    std::lock_guard lock(m_mutex);
    drawBarLocked();
}

void CliProgress::finish() {
    std::lock_guard lock(m_mutex);
    clearBarLocked();
    m_current.clear();
}

void CliProgress::drawBarLocked() {
    if (!m_terminal || m_current.isEmpty()) return;
    const int filled = m_total > 0 ? m_done * kBarCells / m_total : 0;
    const QString bar = QString(filled, u'#') + QString(kBarCells - filled, u'.');
    const QString line = QStringLiteral("[%1] %2/%3  %4  %5 pages  %6 s")
                             .arg(bar)
                             .arg(m_done)
                             .arg(m_total)
                             .arg(Elided(QFileInfo(m_current).fileName()))
                             .arg(m_pages)
                             .arg(m_clock.elapsed() / 1000);
    write(QStringLiteral("\r\033[K") + line.left(TerminalColumns(m_outputFd) - 1));
    m_barShown = true;
}

void CliProgress::clearBarLocked() {
    if (!m_barShown) return;
    write(QStringLiteral("\r\033[K"));
    m_barShown = false;
}

void CliProgress::printLineLocked(const QString& line) {
    clearBarLocked();
    write(line + u'\n');
}

}  // namespace dravello
