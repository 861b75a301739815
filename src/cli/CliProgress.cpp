/*
 * Draws a one-line bar and redraws it in place on a terminal, or prints plain lines elsewhere. The
 * calls that change or draw the state take the mutex, then use the helpers ending in Locked, which
 * expect it held; the mutex is not recursive, so a helper must not call back into them. A full
 * line goes out in three steps: erase the bar, write the line, draw the bar again below it.
 */
#include "cli/CliProgress.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>

#include "platform/Terminal.h"

namespace dravello {

namespace {

constexpr int kBarCells = 20;
constexpr int kNameWidth = 30;

// Columns a character takes on a terminal: two for the wide characters of the East Asian
// scripts (file names here are often Chinese), one for the rest.
int ColumnsOf(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kWide[] = {{0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF},
                                      {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
                                      {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F},
                                      {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD}};
    // Both ends of a range count as inside: U+4E2D falls in 0x4E00 to 0x9FFF and takes two
    // columns, while "a" matches no range and takes one.
    for (const Range& range : kWide)
        if (c >= range.first && c <= range.last) return 2;
    return 1;
}

// The longest start of `text` that fits in `columns` terminal columns, and whether that is
// all of it. A line wider than the terminal wraps, and the bar could not be redrawn in place.
QString FitColumns(const QString& text, int columns, bool* whole = nullptr) {
    // Whole code points are counted, so a character stored as a surrogate pair is never cut in
    // half.
    const QList<uint> characters = text.toUcs4();
    int used = 0;
    qsizetype count = 0;
    for (; count < characters.size(); ++count) {
        // The width is added before the test, so a wide character that would straddle the limit is
        // left out: with 3 columns and two wide characters, `used` goes 2, 4 and `count` stays 1.
        used += ColumnsOf(characters[count]);
        if (used > columns) break;
    }
    if (whole) *whole = count == characters.size();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), count);
}

QString Elided(const QString& name) {
    bool whole = false;
    const QString fitted = FitColumns(name, kNameWidth, &whole);
    // Three columns are kept for the dots: 31 ASCII letters become 27 and "...", and 20 wide
    // characters become 13 and "...", 29 columns in all.
    return whole ? fitted : FitColumns(name, kNameWidth - 3) + QStringLiteral("...");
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
        // Any other error drops the rest of the text without a report, so a lost output does not
        // stop the run.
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
            printLineLocked(
                QStringLiteral("%1 converted %2: %3 %4")
                    .arg(counter, QDir::toNativeSeparators(result.path),
                         QString::number(result.pages),
                         result.pages == 1 ? QStringLiteral("page") : QStringLiteral("pages")));
    } else {
        printLineLocked(QStringLiteral("%1 failed %2: %3")
                            .arg(counter, QDir::toNativeSeparators(result.path), result.error));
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
    // With no current document drawBarLocked() returns early, so a later message does not bring
    // the bar back.
    m_current.clear();
}

void CliProgress::drawBarLocked() {
    if (!m_terminal || m_current.isEmpty()) return;
    // Integer division rounds down: 3 of 8 documents fill 3 * 20 / 8 = 7 cells. The test avoids a
    // division by zero for an empty run.
    const int filled = m_total > 0 ? m_done * kBarCells / m_total : 0;
    const QString bar = QString(filled, u'#') + QString(kBarCells - filled, u'.');
    // One arg() call for all of them: a name holding "%1" must not take a later value.
    const QString line = QStringLiteral("[%1] %2/%3  %4  %5 pages  %6 s")
                             .arg(bar, QString::number(m_done), QString::number(m_total),
                                  Elided(QFileInfo(m_current).fileName()), QString::number(m_pages),
                                  QString::number(m_clock.elapsed() / 1000));
    write(QStringLiteral("\r\033[K") + FitColumns(line, TerminalColumns(m_outputFd) - 1));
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
