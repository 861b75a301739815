#include "run/RunJournal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <algorithm>

#include "run/OutputLayout.h"

namespace dravello {

namespace {

// Syncs the file or folder at `path` to disk (a folder: the names in it).
bool SyncPath(const QString& path, QString* error = nullptr) {
    QString ignored;
    return JournalFile::SyncPath(path, error ? error : &ignored);
}

// A name that holds no separator, for the journal's file name.
QString FileNamePart(QString text) {
    text.replace(kPathSeparator, u'_');
    return text.isEmpty() ? QStringLiteral("host") : text;
}

}  // namespace

RunJournal::~RunJournal() {
    if (!m_file.isOpen()) return;
    // A run that made no folder leaves no journal behind. (Closing releases the lock; on
    // Windows an open file cannot be removed, so it closes first.)
    m_file.close();
    if (!m_recorded) QFile::remove(m_path);
}

QString RunJournal::FolderOf(const QString& runFolder) {
    return runFolder + kPathSeparator + QStringLiteral(".dravello");
}

bool RunJournal::open(const QString& runFolder, QString* error) {
    const QString folder = FolderOf(runFolder);
    if (!QDir().mkpath(folder)) {
        *error =
            QStringLiteral("cannot make the folder \"%1\"").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // A new file for every writer: a container restarted in place has the same host name
    // and process id as the run it follows, and must not take that run's journal for its own.
    const QString stem = folder + QStringLiteral("/journal-%1-%2")
                                      .arg(FileNamePart(QSysInfo::machineHostName()))
                                      .arg(QCoreApplication::applicationPid());
    QString why;
    for (int n = 1; !m_file.isOpen(); ++n) {
        m_path = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + ".jsonl";
        if (m_file.create(m_path, &why) == JournalFile::Created::Failed) {
            *error =
                QStringLiteral("cannot make \"%1\": %2").arg(QDir::toNativeSeparators(m_path), why);
            return false;
        }
    }
    // Held until the process ends; a run that resumes only waits here for the moment it
    // takes another run to look at the new journal.
    if (!m_file.lock(&why)) {
        *error =
            QStringLiteral("cannot lock \"%1\": %2").arg(QDir::toNativeSeparators(m_path), why);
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
    QByteArray holderName;
    switch (m_documentsLock.take(path, &holderName)) {
        case LockFile::Taken::Failed:
            *holder = QString();
            return true;  // nothing to hold; the journal itself was made, so this is no worse
        case LockFile::Taken::Held:
            *holder = QString::fromUtf8(holderName);
            return false;
        case LockFile::Taken::Yes:
            break;
    }
    // Says who holds it, for a run that finds it held.
    m_documentsLock.name(QFile::encodeName(QFileInfo(m_path).fileName()));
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
        QString why;
        if (!SyncPath(dir.filePath(name), &why)) {
            std::lock_guard lock(m_mutex);
            m_error = QStringLiteral("cannot sync \"%1\": %2")
                          .arg(QDir::toNativeSeparators(dir.filePath(name)), why);
            return false;
        }
    }
    SyncPath(folder);
    SyncPath(m_runFolder);
    return append(QJsonObject{{kFinished, QDir(m_runFolder).relativeFilePath(folder) + u'/'},
                              {kPath, documentPath},
                              {kPages, pages}});
}

bool RunJournal::recordFailed(const QString& documentPath, FailureReason reason) {
    return append(QJsonObject{{kFailed, FailureReasonKey(reason)}, {kPath, documentPath}});
}

QString RunJournal::error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool RunJournal::append(QJsonObject line) {
    std::lock_guard lock(m_mutex);
    // A clock set back does not put a line before the writer's earlier ones.
    m_lastAt = std::max(m_lastAt, QDateTime::currentMSecsSinceEpoch());
    line[kAt] = m_lastAt;
    // After a write that failed half-way, the next line starts on a line of its own.
    const QByteArray bytes = (m_lineOpen ? QByteArray("\n") : QByteArray()) +
                             QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    if (!m_file.isOpen()) {
        m_error = QStringLiteral("the journal is not open");
        return false;
    }
    qsizetype done = 0;
    QString why;
    if (!m_file.append(bytes, &done, &why)) {
        m_lineOpen = m_lineOpen || done > 0;
        m_error =
            QStringLiteral("cannot write \"%1\": %2").arg(QDir::toNativeSeparators(m_path), why);
        return false;
    }
    m_lineOpen = false;
    m_recorded = true;
    if (!m_file.sync(&why)) {
        m_error =
            QStringLiteral("cannot sync \"%1\": %2").arg(QDir::toNativeSeparators(m_path), why);
        return false;
    }
    return true;
}

}  // namespace dravello
