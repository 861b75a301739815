#pragma once

#include <QStringList>

namespace dravello {

// What the journals of a run folder (RunJournal) say about documents about to be converted
// into it again. A document is finished when a journal records it as finished and its
// document folder is still there; a failed document is not, and is tried again. A folder
// that a writer which has ended claimed and never finished was left half-written: it is
// removed before its document is converted again, into a fresh folder. Only folders that
// belong to documents of this run alone are touched; those of writers still running, or
// of documents that other runs convert, are left to them.
struct ResumePlan {
    QStringList documents;           // still to convert, in list order
    qsizetype finishedBefore = 0;    // skipped as finished before
    QStringList halfWrittenFolders;  // to remove before converting again
};

// Reads every journal in `runFolder` and plans the run of `documents` (absolute paths).
ResumePlan PlanResume(const QString& runFolder, const QStringList& documents);

// Removes the plan's half-written folders; returns those that could not be removed.
QStringList RemoveHalfWrittenFolders(const ResumePlan& plan);

}  // namespace dravello
