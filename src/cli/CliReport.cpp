/*
 * Turns the collected results of a run into the closing text, the exit status and the JSON report.
 * The text and the report take their counts from the same tally, so they agree with each other.
 * The exit status is worked out separately, because it depends on why a document failed and not
 * only on how many did. Documents skipped by a resumed run are not among the results and come in
 * as separate counts.
 */
#include "cli/CliReport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "cli/CliOptions.h"

namespace dravello {

namespace {

using Status = DocumentResult::Status;

struct StatusName {
    Status status;
    const char* name;
};

constexpr StatusName kStatusNames[] = {
    {Status::Converted, "converted"},
    {Status::ExportFailed, "export-failed"},
    {Status::RenderFailed, "render-failed"},
    {Status::NoFamily, "no-family"},
    {Status::Stopped, "stopped"},
};

// A status without a row in the table gives a null string, so a new status needs a row here to
// show up in the JSON.
QString NameOf(Status status) {
    for (const StatusName& row : kStatusNames)
        if (row.status == status) return QString::fromLatin1(row.name);
    return QString();
}

struct Totals {
    int converted = 0;
    int failed = 0;
    int pages = 0;
};

// Whatever is not Converted counts as failed, stopped documents included, so converted and failed
// add up to the number of results. Pages are summed for failed documents too.
Totals TotalsOf(const std::vector<DocumentResult>& results) {
    Totals totals;
    for (const DocumentResult& r : results) {
        (r.status == Status::Converted ? totals.converted : totals.failed) += 1;
        totals.pages += r.pages;
    }
    return totals;
}

}  // namespace

QString SummaryText(const CliRunSummary& summary) {
    const Totals totals = TotalsOf(summary.results);
    QStringList lines;
    if (summary.interrupted) lines << QStringLiteral("Interrupted.");
    lines << QStringLiteral("Converted %1 of %2 documents, %3 failed%4")
                 .arg(totals.converted)
                 .arg(summary.results.size())
                 .arg(totals.failed)
                 .arg(totals.failed > 0 ? QStringLiteral(":") : QString());
    if (summary.skippedAsFinished > 0)
        lines << QStringLiteral("Skipped %1 %2 finished before")
                     .arg(summary.skippedAsFinished)
                     .arg(summary.skippedAsFinished == 1 ? QStringLiteral("document")
                                                         : QStringLiteral("documents"));
    if (summary.skippedAsFailed > 0)
        lines << QStringLiteral(
                     "Skipped %1 %2 that failed for good before (--retry-failed tries "
                     "them again)")
                     .arg(summary.skippedAsFailed)
                     .arg(summary.skippedAsFailed == 1 ? QStringLiteral("document")
                                                       : QStringLiteral("documents"));
    int notReached = 0;
    for (const DocumentResult& r : summary.results) {
        if (r.status == Status::Converted) continue;
        // Recognised by its text, which CliRun puts in beforehand for each document. A stopped
        // document with another error text still gets its own line.
        if (r.error == NotReachedReason())
            ++notReached;
        else
            lines << QStringLiteral("  %1: %2").arg(QDir::toNativeSeparators(r.path), r.error);
    }
    // A stopped run may leave many documents behind: one line for all of them.
    if (notReached > 0)
        lines << QStringLiteral("  %1 more: %2").arg(notReached).arg(NotReachedReason());
    lines << QStringLiteral("Pages written: %1").arg(totals.pages);
    lines << QStringLiteral("Run folder: %1").arg(QDir::toNativeSeparators(summary.runFolder));
    // One decimal is shown: 12340 ms reads as 12.3 s.
    lines << QStringLiteral("Elapsed: %1 s").arg(summary.elapsedMs / 1000.0, 0, 'f', 1);
    return lines.join(u'\n') + u'\n';
}

// The order of the tests decides. An interruption wins even if each document was converted. One
// failure that is not final returns 1 at once, however many final ones came before it. Otherwise a
// final failure, or an earlier one that was skipped, gives 3: two skipped failures and no new ones
// still end in 3. No results and nothing skipped as failed gives 0.
int ExitStatusOf(const CliRunSummary& summary) {
    if (summary.interrupted) return kExitInterrupted;
    bool failedForGood = summary.skippedAsFailed > 0;
    for (const DocumentResult& r : summary.results) {
        if (r.status == Status::Converted) continue;
        if (!IsFinalFailure(r.reason)) return kExitSomeFailed;
        failedForGood = true;
    }
    return failedForGood ? kExitFailedFinally : kExitAllConverted;
}

QJsonObject DocumentJson(const DocumentResult& result) {
    return QJsonObject{
        {"path", QDir::toNativeSeparators(result.path)},
        {"status", NameOf(result.status)},
        {"reason", FailureReasonKey(result.reason)},
        {"pages", result.pages},
        {"documentFolder", QDir::toNativeSeparators(result.documentFolder)},
        {"error", result.error},
    };
}

bool WriteJsonReport(const QString& path, const CliRunSummary& summary, QString* error) {
    const Totals totals = TotalsOf(summary.results);
    QJsonArray documents;
    for (const DocumentResult& r : summary.results) documents.append(DocumentJson(r));
    const QJsonObject report{
        {"runFolder", QDir::toNativeSeparators(summary.runFolder)},
        {"converted", totals.converted},
        {"failed", totals.failed},
        {"pages", totals.pages},
        {"elapsedSeconds", summary.elapsedMs / 1000.0},
        {"interrupted", summary.interrupted},
        {"skippedAsFinished", summary.skippedAsFinished},
        {"skippedAsFailed", summary.skippedAsFailed},
        {"renderThreads", summary.renderThreads},
        {"engines", summary.engines},
        {"engineMemoryCapMb", summary.engineMemoryCapMb},
        {"documents", documents},
    };
    // QSaveFile writes to a temporary file and puts it in place of `path` only on commit(), so a
    // failure in any of the three steps leaves an earlier report there as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(report).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace dravello
