#include "platform/RemoveTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cerrno>

namespace dravello {

namespace {

// Removes the folder `name` in the folder open as `parent`, and everything in it, without
// following a link: the folder and every folder below are opened with O_NOFOLLOW relative to
// the one above, and a link in them is removed as the link it is. A folder that has become a
// link since it was looked at fails to open, and nothing is removed through it.
bool RemoveTreeAt(int parent, const QByteArray& name) {
    const int fd =
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    QList<QByteArray> entries;  // read whole before anything is removed
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (entryName != "." && entryName != "..") entries << entryName;
    }
    bool removed = true;
    for (const QByteArray& entry : entries) {
        if (::unlinkat(fd, entry.constData(), 0) == 0) continue;
        // unlink refuses a folder (EISDIR on Linux, EPERM elsewhere)
        removed = (errno == EISDIR || errno == EPERM) && RemoveTreeAt(fd, entry) && removed;
    }
    ::closedir(dir);  // closes fd
    return ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 && removed;
}

}  // namespace

bool RemoveTreeWithoutLinks(const QString& folder) {
    const int parent = ::open(QFile::encodeName(QFileInfo(folder).path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return false;
    const bool removed = RemoveTreeAt(parent, QFile::encodeName(QFileInfo(folder).fileName()));
    ::close(parent);
    return removed;
}

}  // namespace dravello
