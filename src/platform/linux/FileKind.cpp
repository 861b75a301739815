/*
 * Sorts a path into a kind with a single stat() call, which follows links and does not open the
 * file.
 */
#include "platform/FileKind.h"

#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace dravello {

FileKind KindOfFile(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // A link whose target is gone also ends here, because stat() looks for the target.
        if (errno == ENOENT || errno == ENOTDIR) return {FileKind::Missing, {}};
        return {FileKind::Failed, QString::fromLocal8Bit(std::strerror(errno)), errno};
    }
    if (S_ISDIR(info.st_mode)) return {FileKind::Folder, {}};
    if (!S_ISREG(info.st_mode)) return {FileKind::Other, {}};
    return {FileKind::Regular, {}};
}

}  // namespace dravello
