#pragma once

#include <QJsonObject>
#include <QString>
#include <vector>

#include "batch/ConvertWorker.h"

namespace dravello {

// The reason given for a document that a stopped run never reached.
inline QString NotReachedReason() {
    return QStringLiteral("not converted: the run was stopped");
}

// What a finished run of the command-line front end tells its user.
struct CliRunSummary {
    std::vector<DocumentResult> results;
    QString runFolder;
    qint64 elapsedMs = 0;
    bool interrupted = false;
    qsizetype skippedAsFinished = 0;  // documents a resumed run found finished before
    qsizetype skippedAsFailed = 0;    // documents a resumed run found failed for good before
    int renderThreads = 0;            // the render threads the run chose
    int engines = 0;                  // the office engines
    qint64 engineMemoryCapMb = 0;     // and the memory each may use
};

// The exit status of the run: interrupted; a document failed for a reason a new try may
// mend; documents failed for good only (in this run, or skipped as such); all converted.
int ExitStatusOf(const CliRunSummary& summary);

// One document as the JSON report and the JSON progress lines give it: path, status, reason,
// pages, document folder, error.
QJsonObject DocumentJson(const DocumentResult& result);

// The closing lines: documents converted and failed (each failed one with its reason), those
// skipped as finished before, pages written, the run folder and the elapsed time.
QString SummaryText(const CliRunSummary& summary);

// Writes the summary as JSON to `path`; on failure returns false and fills `error`.
bool WriteJsonReport(const QString& path, const CliRunSummary& summary, QString* error);

}  // namespace dravello
