#pragma once

#include <QDateTime>
#include <QString>

namespace dravello::test {

// Makes at `path` something named like a file that no run may hand to an office engine:
// a FIFO, which would block the engine's read; on Windows, which has none, a folder. Either
// is refused as "not a file".
bool MakeNotAFile(const QString& path);

// Sets the last-write time of a file or folder.
bool SetModifiedTime(const QString& path, const QDateTime& time);

}  // namespace dravello::test
