#include "run/RunJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <cerrno>
#include <cstring>

#include "run/OutputLayout.h"

namespace dravello {

namespace {

QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Syncs the file or folder at `path` to disk (a folder: the names in it).
bool SyncPath(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// A name that holds no separator, for the journal's file name.
QString FileNamePart(QString text) {
    text.replace(kPathSeparator, u'_');
    return text.isEmpty() ? QStringLiteral("host") : text;
}

}  // namespace

RunJournal::~RunJournal() {
    if (m_documentsLockFd >= 0) ::close(m_documentsLockFd);
    if (m_fd < 0) return;
    // A run that made no folder leaves no journal behind.
    if (!m_recorded) QFile::remove(m_path);
    ::close(m_fd);  // which releases the lock
}

QString RunJournal::FolderOf(const QString& runFolder) {
    return runFolder + kPathSeparator + QStringLiteral(".dravello");
}

bool RunJournal::open(const QString& runFolder, QString* error) {
    const QString folder = FolderOf(runFolder);
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make the folder \"%1\"").arg(folder);
        return false;
    }
    // A new file for every writer: a container restarted in place has the same host name
    // and process id as the run it follows, and must not take that run's journal for its own.
    const QString stem = folder + QStringLiteral("/journal-%1-%2")
                                      .arg(FileNamePart(QSysInfo::machineHostName()))
                                      .arg(QCoreApplication::applicationPid());
    for (int n = 1; m_fd < 0; ++n) {
        m_path = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + ".jsonl";
        m_fd = ::open(QFile::encodeName(m_path).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (m_fd < 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot make \"%1\": %2").arg(m_path, ErrnoText());
            return false;
        }
    }
    // Held until the process ends; a run that resumes only waits here for the moment it
    // takes another run to look at the new journal.
    if (::flock(m_fd, LOCK_EX) != 0) {
        *error = QStringLiteral("cannot lock \"%1\": %2").arg(m_path, ErrnoText());
        return false;
    }
    m_runFolder = runFolder;
    SyncPath(folder);
    SyncPath(runFolder);
    return true;
}

bool RunJournal::lockDocuments(const QStringList& documents, QString* holder) {
    QStringList sorted = documents;
    sorted.sort();
    const QByteArray key =
        QCryptographicHash::hash(sorted.join(u'\n').toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    // One small file for each set of documents that was ever converted here; it stays, as
    // removing a lock file races with the next run that opens it.
    const QString path =
        FolderOf(m_runFolder) + QStringLiteral("/documents-%1.lock").arg(QString::fromLatin1(key));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *holder = QString();
        return true;  // nothing to hold; the journal itself was made, so this is no worse
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char name[256] = {};
        const ssize_t n = ::pread(fd, name, sizeof name - 1, 0);
        *holder = n > 0 ? QString::fromUtf8(name, n) : QString();
        ::close(fd);
        return false;
    }
    // Says who holds it, for a run that finds it held (a name not written only makes that
    // run's message vaguer).
    const QByteArray self = QFile::encodeName(QFileInfo(m_path).fileName());
    [[maybe_unused]] const bool named =
        ::ftruncate(fd, 0) == 0 &&
        ::pwrite(fd, self.constData(), static_cast<std::size_t>(self.size()), 0) == self.size();
    m_documentsLockFd = fd;
    return true;
}

bool RunJournal::recordClaim(const QString& documentPath, const QString& folder) {
    return append(QJsonObject{{kClaimed, QDir(m_runFolder).relativeFilePath(folder) + u'/'},
                              {kPath, documentPath}});
}

bool RunJournal::recordFinished(const QString& documentPath, const QString& folder, int pages) {
    // Pages that a power loss could take away must not be taken for finished.
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (!SyncPath(dir.filePath(name))) {
            std::lock_guard lock(m_mutex);
            m_error = QStringLiteral("cannot sync \"%1\": %2").arg(dir.filePath(name), ErrnoText());
            return false;
        }
    }
    SyncPath(folder);
    SyncPath(m_runFolder);
    return append(QJsonObject{{kFinished, QDir(m_runFolder).relativeFilePath(folder) + u'/'},
                              {kPath, documentPath},
                              {kPages, pages}});
}

bool RunJournal::recordFailedFinally(const QString& documentPath, FailureReason reason) {
    return append(QJsonObject{{kFailed, FailureReasonKey(reason)}, {kPath, documentPath}});
}

QString RunJournal::error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool RunJournal::append(const QJsonObject& line) {
    std::lock_guard lock(m_mutex);
    // After a write that failed half-way, the next line starts on a line of its own.
    const QByteArray bytes = (m_lineOpen ? QByteArray("\n") : QByteArray()) +
                             QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    if (m_fd < 0) {
        m_error = QStringLiteral("the journal is not open");
        return false;
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n =
            ::write(m_fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_lineOpen = m_lineOpen || done > 0;
            m_error = QStringLiteral("cannot write \"%1\": %2").arg(m_path, ErrnoText());
            return false;
        }
        done += n;
    }
    m_lineOpen = false;
    m_recorded = true;
    if (::fdatasync(m_fd) != 0) {
        m_error = QStringLiteral("cannot sync \"%1\": %2").arg(m_path, ErrnoText());
        return false;
    }
    return true;
}

}  // namespace dravello
