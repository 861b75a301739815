#pragma once

#include <QString>
#include <mutex>

#include "platform/JournalFile.h"

class QJsonObject;

namespace dravello {

// The journal of one writer (one process) in a run folder that any number of runs share:
// RUN/.dravello/journal-HOST-PID.jsonl, one JSON object a line, each appended and synced to
// disk before the call returns, so that what it says survives a SIGKILL and a power loss:
//   {"claimed":"B(2)_word/","path":DOCUMENT}              before the folder is made
//   {"finished":"B(2)_word/","path":DOCUMENT,"pages":N}   once every page is on disk
// Folders are named relative to the run folder, so that machines that mount it at different
// places agree. The writer holds a lock on its journal while it is open: a journal that
// nobody holds belongs to a writer that has ended, whichever way.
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

    // Records that `folder` is about to be made for `documentPath`. Callable from any thread.
    bool recordClaim(const QString& documentPath, const QString& folder);
    // Syncs the files in `folder` (the document's page images) to disk, then records the
    // document as finished there. Callable from any thread.
    bool recordFinished(const QString& documentPath, const QString& folder, int pages);
    // Why the last record failed.
    QString error() const;

    // The folder of the journals in `runFolder`.
    static QString FolderOf(const QString& runFolder);
    // Each key of a journal line.
    static constexpr const char* kClaimed = "claimed";
    static constexpr const char* kFinished = "finished";
    static constexpr const char* kPath = "path";
    static constexpr const char* kPages = "pages";

  private:
    bool append(const QJsonObject& line);

    mutable std::mutex m_mutex;
    JournalFile m_file;
    QString m_runFolder;
    QString m_path;
    QString m_error;
    bool m_lineOpen = false;  // a write failed after part of its line
    bool m_recorded = false;  // a line was written
};

}  // namespace dravello
