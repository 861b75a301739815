/*
 * Appends to a journal through one descriptor and marks the running writer with flock(). A writer
 * calls create() and then lock(), since creating the file does not lock it, and then append() and
 * sync() as needed. WriterRunning probes the same lock from a descriptor of its own.
 */
#include "platform/JournalFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace dravello {

namespace {

QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

JournalFile::~JournalFile() {
    close();
}

JournalFile::Created JournalFile::create(const QString& path, QString* error) {
    // A file still open is closed first, even if making the new one then fails.
    close();
    // O_EXCL makes the check and the creation one step, so two processes cannot both make the
    // file. O_APPEND puts each write at the file's end.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        m_handle = fd;
        return Created::Yes;
    }
    if (errno == EEXIST) return Created::Exists;
    *error = ErrnoText();
    return Created::Failed;
}

bool JournalFile::lock(QString* error) {
    if (::flock(int(m_handle), LOCK_EX) == 0) return true;
    *error = ErrnoText();
    return false;
}

bool JournalFile::append(const QByteArray& bytes, qsizetype* written, QString* error) {
    *written = 0;
    while (*written < bytes.size()) {
        // write() may take only part: after 40 of 100 bytes, the next call starts at byte 40 and
        // asks for 60.
        const ssize_t n = ::write(int(m_handle), bytes.constData() + *written,
                                  static_cast<std::size_t>(bytes.size() - *written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = ErrnoText();
            return false;
        }
        *written += n;
    }
    return true;
}

bool JournalFile::sync(QString* error) {
    // fdatasync() writes the data and the file size needed to read it back, but may leave out
    // times.
    if (::fdatasync(int(m_handle)) == 0) return true;
    *error = ErrnoText();
    return false;
}

qintptr JournalFile::nativeHandle() const {
    return m_handle;
}

bool JournalFile::isOpen() const {
    return m_handle >= 0;
}

void JournalFile::close() {
    if (m_handle >= 0) ::close(int(m_handle));
    // Makes a second close harmless, such as the destructor's after an explicit one.
    m_handle = -1;
}

bool JournalFile::WriterRunning(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A shared lock lets several readers probe at once without taking each other for the writer.
    // Only EWOULDBLOCK counts as a running writer, and closing the descriptor gives back a lock
    // that was obtained.
    const bool running = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return running;
}

bool JournalFile::SyncPath(const QString& path, QString* error) {
    // Read-only, because a folder cannot be opened for writing, and fsync() accepts such a
    // descriptor.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = ErrnoText();
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    if (!synced) *error = ErrnoText();
    ::close(fd);
    return synced;
}

}  // namespace dravello
