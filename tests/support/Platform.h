#pragma once

#include <QDateTime>
#include <QString>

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

}  // namespace dravello::test
