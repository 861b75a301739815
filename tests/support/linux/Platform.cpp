/*
 * Does with POSIX calls and Qt what the tests need from the system. Functions that make or change
 * a file report failure as false, so a test should assert on them.
 */
#include "Platform.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QAction>
#include <QFile>
#include <QWidget>
#include <csignal>

namespace dravello::test {

bool MakeNotAFile(const QString& path) {
    return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool SetModifiedTime(const QString& path, const QDateTime& time) {
    const qint64 ms = time.toMSecsSinceEpoch();
    // Access and modification time both get the value, split into seconds and nanoseconds: 1500 ms
    // becomes 1 s and 500000000 ns.
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000},
                               {ms / 1000, (ms % 1000) * 1000000}};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

int HangUpSignal() {
    return SIGHUP;
}

void SendSignal(int signalNumber) {
    std::raise(signalNumber);
}

bool CanSendSignals() {
    return true;
}

bool MakeLink(const QString& target, const QString& link) {
    return QFile::link(target, link);
}

AboutMenuEntry FindAboutMenuEntry(QWidget& window) {
    auto* action = window.findChild<QAction*>(QStringLiteral("aboutAction"));
    // The action counts only if a right click would really show it.
    if (!action || !window.actions().contains(action) ||
        window.contextMenuPolicy() != Qt::ActionsContextMenu)
        return {};
    return {action->text(), [action] { action->trigger(); }};
}

}  // namespace dravello::test
