#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

class QWidget;

// What the tests do differently by platform.
namespace dravello::test {

// Makes at `path` something named like a file that no run may hand to an office engine:
// a FIFO, which would block the engine's read; on Windows, which has none, a folder. Either
// is refused as "not a file".
bool MakeNotAFile(const QString& path);

// Sets the last-write time of a file or folder.
bool SetModifiedTime(const QString& path, const QDateTime& time);

// The signal of a terminal that was closed (SIGHUP); on Windows, where the console's events
// stand for signals, that of Ctrl-Break (SIGBREAK).
int HangUpSignal();
// Sends `signalNumber` to this process as the system would (on Windows: the console event it
// stands for, to every process of the console).
void SendSignal(int signalNumber);
// Whether SendSignal reaches this process (on Windows: whether it has a console).
bool CanSendSignals();

// Makes `link` a symbolic link to the file or folder `target` (Qt's own links are shell
// shortcuts on Windows, which the file system does not follow).
bool MakeLink(const QString& target, const QString& link);

// The about entry of `window`'s menu: on Windows the system menu's command 0x0010, elsewhere
// the context menu's action "aboutAction". Its text (empty when the window has none), and a
// way to choose it (none on Windows, where only the menu's own loop chooses it).
struct AboutMenuEntry {
    QString text;
    std::function<void()> choose;
};
AboutMenuEntry FindAboutMenuEntry(QWidget& window);

}  // namespace dravello::test
