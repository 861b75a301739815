#pragma once

#include <QString>
#include <QStringList>
#include <mutex>

#include "platform/JournalFile.h"
#include "platform/LockFile.h"
#include "run/FailureReason.h"

class QJsonObject;

namespace dravello {

// The journal of one writer (one process) in a run folder that any number of runs share:
// RUN/.dravello/journal-HOST-PID.jsonl, one JSON object a line, each appended and synced to
// disk before the call returns, so that what it says survives a SIGKILL and a power loss:
//   {"at":T,"claimed":"B(2)_word/","path":DOCUMENT}              once the folder is made
//   {"at":T,"finished":"B(2)_word/","pages":N,"path":DOCUMENT}   once every page is on disk
//   {"at":T,"failed":"password","path":DOCUMENT}                 once it failed, with its reason
// Folders are named relative to the run folder, so that machines that mount it at different
// places agree. T is the time of the line (milliseconds since 1970, UTC), never earlier than
// the writer's line before it, so that the lines of all journals about one document or one
// folder can be put in order: the latest says what holds. The writer holds a lock on its journal
// while it is open: a journal that nobody holds belongs to a writer that has ended, whichever way.
class RunJournal {
  public:
    RunJournal() = default;
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Starts a new journal of this process in `runFolder`, which exists; false with `error`
    // when none can be made there.
    bool open(const QString& runFolder, QString* error);
    QString path() const { return m_path; }

    // Holds, until the journal is closed, the lock of the run folder on the set of `documents`
    // (in any order): two live runs of the same documents, such as one shard started twice,
    // would both convert them. False when a live run holds it, with `holder` naming that run's
    // journal (as far as it said).
    bool lockDocuments(const QStringList& documents, QString* holder);

    // Records that `folder` was made for `documentPath`. Callable from any thread.
    bool recordClaim(const QString& documentPath, const QString& folder);
    // Syncs the files in `folder` (the document's page images) to disk, then records the
    // document as finished there. Callable from any thread.
    bool recordFinished(const QString& documentPath, const QString& folder, int pages);
    // Records that `documentPath` failed for `reason`. Callable from any thread.
    bool recordFailed(const QString& documentPath, FailureReason reason);
    // Why the last record failed.
    QString error() const;

    // The folder of the journals in `runFolder`.
    static QString FolderOf(const QString& runFolder);
    // Each key of a journal line.
    static constexpr const char* kClaimed = "claimed";
    static constexpr const char* kFinished = "finished";
    static constexpr const char* kFailed = "failed";
    static constexpr const char* kPath = "path";
    static constexpr const char* kPages = "pages";
    static constexpr const char* kAt = "at";

  private:
    bool append(QJsonObject line);

    mutable std::mutex m_mutex;
    JournalFile m_file;
    LockFile m_documentsLock;
    QString m_runFolder;
    QString m_path;
    QString m_error;
    bool m_lineOpen = false;  // a write failed after part of its line
    bool m_recorded = false;  // a line was written
    qint64 m_lastAt = 0;      // the time of the last line
};

}  // namespace dravello
