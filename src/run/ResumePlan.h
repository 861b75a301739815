#pragma once

#include <QStringList>

namespace dravello {

// What the journals of a run folder (RunJournal) say about documents about to be converted
// into it again, the latest line of all journals about each document or folder holding. A
// document is finished when its latest line records it as finished and its document folder is
// still there; one whose latest line says it failed for a reason no new try changes (a
// password, unreadable, ...) is passed over too, unless such documents are to be tried again;
// any other is converted. A folder whose latest claim is that of a writer which has ended, and
// which no document finished in since, was left half-written: it is removed (whoever has
// finished its document since), never through a link, and a link in its place is left alone.
// Only folders last claimed for documents of this run are touched; those of writers still
// running, or of documents that other runs convert, are left to them.
struct ResumePlan {
    QStringList documents;           // still to convert, in list order
    qsizetype finishedBefore = 0;    // skipped as finished before
    qsizetype failedBefore = 0;      // skipped as failed for good before
    QStringList halfWrittenFolders;  // to remove before converting again
    QStringList linkedFolders;       // half-written by their journals, but links: left alone
};

// Reads every journal in `runFolder` and plans the run of `documents` (absolute paths);
// `retryFailed`: documents that failed for good are converted again too.
ResumePlan PlanResume(const QString& runFolder, const QStringList& documents,
                      bool retryFailed = false);

// Removes the plan's half-written folders with all in them, following no link (a link in one
// is removed as the link it is); returns those that could not be removed.
QStringList RemoveHalfWrittenFolders(const ResumePlan& plan);

}  // namespace dravello
