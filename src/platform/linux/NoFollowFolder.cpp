/*
 * Works in a folder through its descriptor: names are resolved relative to m_fd, so putting
 * something else at the folder's path after the opening does not redirect them. Reading, copying
 * out and moving out go through openRegular(), which judges the opened file rather than its name.
 * remove() and clear() call each other to empty nested folders, with a descriptor open for each
 * level. An object whose opening failed holds -1, and its methods then fail or give an empty
 * result.
 */
#include "platform/linux/NoFollowFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

namespace dravello {

namespace {

// O_NOFOLLOW guards the last component of a path only; links in the folders above it are still
// followed.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Writes all of `size` bytes.
bool WriteAll(int fd, const char* data, size_t size) {
    // One write may take fewer bytes than asked: when 60 of 100 are taken, the next turn starts 60
    // bytes on with 40 left.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies what is left of `from` to the new file `target`; on failure `target` is gone and the
// error (errno) is returned, else 0.
int CopyTo(int from, const QString& target) {
    const QByteArray path = QFile::encodeName(target);
    ::unlink(path.constData());
    // O_EXCL after the unlink: the bytes go to a file made here, not into something that was put
    // at the name in between.
    const int to = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (to < 0) return errno;
    int error = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        if (n < 0 || !WriteAll(to, buffer, static_cast<size_t>(n))) {
            // A write of zero bytes fails WriteAll() without setting errno; EIO keeps that failure
            // from being returned as 0, which means success.
            error = errno != 0 ? errno : EIO;
            break;
        }
    }
    // Closing can be the first to report a failed write, so its result counts, but an earlier
    // error is kept as the cause.
    if (::close(to) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(path.constData());
    return error;
}

QString ParentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // For "/a" the slash is at 0 and left(0) would be an empty path, so the root is named; "/a/b"
    // gives "/a".
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

}  // namespace

NoFollowFolder::~NoFollowFolder() {
    if (m_fd >= 0) ::close(m_fd);
}

// The source is left at -1, so the descriptor has one owner and is closed once.
NoFollowFolder::NoFollowFolder(NoFollowFolder&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

NoFollowFolder& NoFollowFolder::operator=(NoFollowFolder&& other) noexcept {
    // Without this test, assigning an object to itself would close the descriptor it goes on
    // holding.
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

NoFollowFolder NoFollowFolder::open(const QString& path) {
    return NoFollowFolder(::open(QFile::encodeName(path).constData(), kFolderFlags));
}

bool NoFollowFolder::removePath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // A path without a slash, or ending in one as "/a/b/" does, is refused before anything is
    // removed.
    if (slash < 0 || slash == path.size() - 1) return false;
    return open(ParentOf(path)).remove(path.mid(slash + 1));
}

NoFollowFolder NoFollowFolder::folder(const QString& name) const {
    if (m_fd < 0) return {};
    return NoFollowFolder(::openat(m_fd, QFile::encodeName(name).constData(), kFolderFlags));
}

NoFollowFolder NoFollowFolder::makeFolder(const QString& name) const {
    // The result is not looked at: mkdirat() also fails when the name exists, and folder() then
    // decides whether that is a real folder.
    if (m_fd >= 0) ::mkdirat(m_fd, QFile::encodeName(name).constData(), 0700);
    return folder(name);
}

QStringList NoFollowFolder::entries() const {
    QStringList names;
    // closedir() closes the descriptor it was given, so the listing gets a copy and m_fd stays
    // open.
    const int copy = m_fd >= 0 ? ::dup(m_fd) : -1;
    if (copy < 0) return names;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return names;
    }
    ::rewinddir(listing);  // the copy shares its position with the folder's descriptor
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names << QFile::decodeName(name);
    }
    ::closedir(listing);
    return names;
}

int NoFollowFolder::openRegular(const QString& name, Status* status) const {
    return openRegular(name, O_RDONLY, 0, status);
}

int NoFollowFolder::openForWriting(const QString& name, unsigned mode, Status* status) const {
    return openRegular(name, O_RDWR | O_CREAT, mode, status);
}

int NoFollowFolder::openRegular(const QString& name, int flags, unsigned mode,
                                Status* status) const {
    if (m_fd < 0) {
        *status = Status::Failed;
        return -1;
    }
    const QByteArray native = QFile::encodeName(name);
    // Without blocking on a FIFO, and without following a link at `name`.
    const int fd = ::openat(m_fd, native.constData(),
                            flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    struct stat info {};
    if (fd < 0) {
        // The opening's error does not tell what is there, so the name is looked at again. If this
        // lookup fails too, the errno tested below is its own. A regular file that may not be
        // opened is found, and so ends as Failed.
        const bool found = ::fstatat(m_fd, native.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        *status = !found && errno == ENOENT         ? Status::Missing
                  : found && !S_ISREG(info.st_mode) ? Status::NotRegular
                                                    : Status::Failed;
        return -1;
    }
    // Asked of the descriptor, so the answer holds for the file that will be used, even if the
    // name is given to another meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        ::close(fd);
        *status = Status::NotRegular;
        return -1;
    }
    // Reads of a regular file never block; the flag only kept a FIFO's open from blocking.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *status = Status::Done;
    return fd;
}

NoFollowFolder::Status NoFollowFolder::check(const QString& name, qint64* size) const {
    Status status;
    const int fd = openRegular(name, &status);
    if (fd < 0) return status;
    struct stat info {};
    if (::fstat(fd, &info) != 0) status = Status::Failed;
    // info starts zeroed, so a failed fstat() gives a size of 0; when the opening failed, the size
    // is not written at all.
    if (size) *size = info.st_size;
    ::close(fd);
    return status;
}

int NoFollowFolder::CopyIn(const QString& source, const QString& target) {
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = CopyTo(fd, target);
    ::close(fd);
    return error;
}

NoFollowFolder::Status NoFollowFolder::copyOut(const QString& name, const QString& target) const {
    Status status;
    const int fd = openRegular(name, &status);
    if (fd < 0) {
        // CopyTo() removes the target when it fails, but it has not run here, so an older file
        // there is removed by hand.
        QFile::remove(target);
        return status;
    }
    const bool copied = CopyTo(fd, target) == 0;
    ::close(fd);
    return copied ? Status::Done : Status::Failed;
}

NoFollowFolder::Status NoFollowFolder::moveOut(const QString& name, const QString& target) const {
    const QByteArray native = QFile::encodeName(name);
    const QByteArray to = QFile::encodeName(target);
    Status status;
    const int fd = openRegular(name, &status);
    if (fd < 0) {
        // What is there is no file to take: it goes; the target stays as it was.
        if (status != Status::Missing) remove(name);
        return status;
    }
    struct stat opened {};
    ::fstat(fd, &opened);
    // A rename cannot cross file systems: it then fails with EXDEV, and the content is copied from
    // the descriptor already open.
    if (::renameat(m_fd, native.constData(), AT_FDCWD, to.constData()) == 0) {
        ::close(fd);
        // The name may have been given to something else between the look and the move: what
        // arrived must be the file that was looked at.
        struct stat moved {};
        if (::lstat(to.constData(), &moved) == 0 && moved.st_dev == opened.st_dev &&
            moved.st_ino == opened.st_ino && S_ISREG(moved.st_mode))
            return Status::Done;
        // What arrived may be a folder, which a plain unlink would leave there; removePath()
        // empties and removes it.
        removePath(target);
        return Status::NotRegular;
    }
    // errno is still the rename's here. Errors other than EXDEV skip the copy and leave the target
    // alone, yet the name is removed below in either case.
    const bool copied = errno == EXDEV && CopyTo(fd, target) == 0;
    ::close(fd);
    ::unlinkat(m_fd, native.constData(), 0);
    return copied ? Status::Done : Status::Failed;
}

NoFollowFolder::Status NoFollowFolder::read(const QString& name, QByteArray* content) const {
    Status status;
    const int fd = openRegular(name, &status);
    if (fd < 0) return status;
    content->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The bytes read before the error stay in the content, so a caller has to look at the
        // status first.
        if (n < 0) status = Status::Failed;
        if (n <= 0) break;
        content->append(buffer, n);
    }
    ::close(fd);
    return status;
}

bool NoFollowFolder::replace(const QString& name, const QByteArray& content) const {
    if (m_fd < 0) return false;
    const QByteArray native = QFile::encodeName(name);
    // The new file lies in the same folder, so the rename stays within one file system and swaps
    // old for new in one step: "a" is written as "a.dravello-new".
    const QByteArray fresh = native + ".dravello-new";
    ::unlinkat(m_fd, fresh.constData(), 0);
    // O_EXCL: a link that appears at that name meanwhile fails the creation.
    const int fd = ::openat(m_fd, fresh.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, content.constData(), static_cast<size_t>(content.size()));
    // The close comes before the rename, so an error it reports leaves the old file in place.
    if (::close(fd) == 0 && written &&
        ::renameat(m_fd, fresh.constData(), m_fd, native.constData()) == 0)
        return true;
    ::unlinkat(m_fd, fresh.constData(), 0);
    return false;
}

bool NoFollowFolder::remove(const QString& name) const {
    if (m_fd < 0) return false;
    const QByteArray native = QFile::encodeName(name);
    // A name that is already gone counts as removed.
    if (::unlinkat(m_fd, native.constData(), 0) == 0 || errno == ENOENT) return true;
    // These are the errors unlinking a folder gives: EISDIR on Linux, EPERM by POSIX.
    if (errno != EISDIR && errno != EPERM) return false;
    // A folder: emptied through a descriptor opened without following a link (one that took
    // its place meanwhile fails the opening), then removed.
    const NoFollowFolder inside = folder(name);
    return inside.isOpen() && inside.clear() &&
           ::unlinkat(m_fd, native.constData(), AT_REMOVEDIR) == 0;
}

bool NoFollowFolder::clear() const {
    bool cleared = isOpen();
    // remove() stands before the && so that it runs even after a failure: one entry that stays
    // does not keep the others.
    for (const QString& name : entries()) cleared = remove(name) && cleared;
    return cleared;
}

}  // namespace dravello
