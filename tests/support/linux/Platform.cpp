#include "Platform.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <csignal>

namespace dravello::test {

bool MakeNotAFile(const QString& path) {
    return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool SetModifiedTime(const QString& path, const QDateTime& time) {
    const qint64 ms = time.toMSecsSinceEpoch();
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

}  // namespace dravello::test
