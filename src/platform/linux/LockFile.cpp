#include "platform/LockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFileInfo>

#include "platform/linux/NoFollowFolder.h"

namespace dravello {

LockFile::~LockFile() {
    if (m_handle >= 0) ::close(int(m_handle));
}

LockFile::Taken LockFile::take(const QString& path, QByteArray* holder) {
    // Opened as the other files of a folder that others can write: a link planted at `path`
    // (which the holder's name would then overwrite) or a file of several names is refused.
    const QFileInfo file(path);
    NoFollowFolder::Status status = NoFollowFolder::Status::Failed;
    const int fd = NoFollowFolder::open(file.path()).openForWriting(file.fileName(), 0644, &status);
    if (fd < 0) return Taken::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char content[256] = {};
        const ssize_t n = ::pread(fd, content, sizeof content - 1, 0);
        *holder = n > 0 ? QByteArray(content, n) : QByteArray();
        ::close(fd);
        return Taken::Held;
    }
    m_handle = fd;
    return Taken::Yes;
}

void LockFile::name(const QByteArray& name) {
    const int fd = int(m_handle);
    [[maybe_unused]] const bool named =
        ::ftruncate(fd, 0) == 0 &&
        ::pwrite(fd, name.constData(), static_cast<std::size_t>(name.size()), 0) == name.size();
}

}  // namespace dravello
