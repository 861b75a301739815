#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace dravello {

// A file a single writer appends lines to and syncs, holding a lock on it for as long as the
// file is open, so that readers can tell a writer that still runs from one that has ended.
// The lock never keeps readers from the file's content.
class JournalFile {
  public:
    JournalFile() = default;
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    enum class Created { Yes, Exists, Failed };
    // Makes a new file at `path` for appending; Exists when there is one already.
    Created create(const QString& path, QString* error);
    // Takes the writer's lock, waiting for a reader that holds it for a moment.
    bool lock(QString* error);
    // Appends `bytes`; `written` tells how many reached the file when the write fails.
    bool append(const QByteArray& bytes, qsizetype* written, QString* error);
    // Syncs the file's data to disk.
    bool sync(QString* error);
    bool isOpen() const;
    // The system's own handle of the open file (-1 when closed), to check how it was opened.
    qintptr nativeHandle() const;
    // Closes the file, which lets go of the lock.
    void close();

    // Whether a writer holds the lock of the file at `path` now.
    static bool WriterRunning(const QString& path);
    // Syncs the file at `path` to disk, or the names in the folder at `path` where the
    // system keeps those apart from the files (a folder is true where nothing needs doing).
    static bool SyncPath(const QString& path, QString* error);

  private:
    // The system's own: a file descriptor on Linux, a file handle on Windows; -1 when closed.
    qintptr m_handle = -1;
};

}  // namespace dravello
