#include "run/ResumePlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <compare>
#include <functional>
#include <limits>

#include "platform/JournalFile.h"
#include "platform/RemoveTree.h"
#include "run/FailureReason.h"
#include "run/OutputLayout.h"
#include "run/RunJournal.h"

namespace dravello {

namespace {

// When a line was written: its time, then its place in its journal. Lines without a time
// (of an older writer) count as the earliest.
struct When {
    qint64 at = -1;
    qsizetype line = -1;
    auto operator<=>(const When&) const = default;
};

// The latest word of the journals on a document: finished in a folder, or failed.
struct Outcome {
    When when;
    QString finishedIn;  // relative to the run folder, ending in "/"; empty: failed
    FailureReason failed = FailureReason::None;
};

// The latest claim of a folder, and the time of the latest line that finished a document in
// it (one of the same time as the claim, as two lines without a time, counts as later).
struct FolderLines {
    When claimed;
    QString claimedFor;  // the document
    bool writerRunning = false;
    qint64 finishedAt = std::numeric_limits<qint64>::min();
};

struct Journals {
    QHash<QString, Outcome> outcomes;     // by document path
    QHash<QString, FolderLines> folders;  // by folder, relative to the run folder
};

// Hands each line of the journal at `file` to `take`, with its place in the journal and whether
// its writer still runs (holds its lock). A writer that has ended writes no more, and no other
// writer ever opens its journal: when the lock is free, every line it ever wrote is there.
void ReadJournal(const QString& file,
                 const std::function<void(const QJsonObject& line, qsizetype number,
                                          bool writerRunning)>& take) {
    const bool running = JournalFile::WriterRunning(file);
    QFile journal(file);
    if (!journal.open(QIODevice::ReadOnly)) return;
    // A line cut short by a kill is no JSON object and is passed over.
    qsizetype number = 0;
    for (QByteArray line; !(line = journal.readLine()).isEmpty(); ++number) {
        const QJsonDocument json = QJsonDocument::fromJson(line);
        if (json.isObject()) take(json.object(), number, running);
    }
}

// Whether `path` is a folder itself, not a link to one.
bool IsFolder(const QString& path) {
    const QFileInfo info(QDir::cleanPath(path));
    return info.isDir() && !info.isSymLink();
}

// A document folder's name as a journal gives it: one name inside the run folder, with a
// separator at the end. Anything else (a line of some other program) names no folder of ours.
bool IsFolderName(const QString& name) {
    return name.size() > 1 && name.indexOf(kPathSeparator) == name.size() - 1 &&
           name != QStringLiteral("./") && name != QStringLiteral("../");
}

// Whether a document folder named `folder` ("B(2)_word/") can be one of a document whose base
// name is in `baseNames`: one named B, or one named B(2) (whose first folder it also is).
bool MayBeFolderOf(const QString& folder, const QSet<QString>& baseNames) {
    static const QRegularExpression number(QStringLiteral("\\(\\d+\\)$"));
    QString base = folder.left(folder.lastIndexOf(u'_'));
    return baseNames.contains(base) || baseNames.contains(base.remove(number));
}

// The lines of every journal in `runFolder` that can concern `documents`, the latest of each
// kind: those of the documents themselves, and those of other documents that name a folder one
// of them may have, so that a run of a few documents out of millions keeps only a few lines.
Journals ReadJournals(const QString& runFolder, const QStringList& documents) {
    QSet<QString> baseNames;
    for (const QString& document : documents) baseNames.insert(BaseNameOf(document));
    Journals journals;
    const QDir folder(RunJournal::FolderOf(runFolder));
    const auto take = [&](const QJsonObject& line, qsizetype number, bool running) {
        const QString path = line[RunJournal::kPath].toString();
        const When when{line[RunJournal::kAt].toInteger(-1), number};
        const bool ofOurs = baseNames.contains(BaseNameOf(path));
        const auto laterOutcome = [&](Outcome outcome) {
            Outcome& latest = journals.outcomes[path];
            if (latest.when <= when) latest = std::move(outcome);
        };
        if (line.contains(RunJournal::kFailed)) {
            if (ofOurs)
                laterOutcome(
                    {when, {}, FailureReasonFromKey(line[RunJournal::kFailed].toString())});
            return;
        }
        const bool finished = line.contains(RunJournal::kFinished);
        const QString named =
            line[finished ? RunJournal::kFinished : RunJournal::kClaimed].toString();
        if (path.isEmpty() || !IsFolderName(named) || !(ofOurs || MayBeFolderOf(named, baseNames)))
            return;
        FolderLines& lines = journals.folders[named];
        if (finished) {
            lines.finishedAt = std::max(lines.finishedAt, when.at);
            if (ofOurs) laterOutcome({when, named, FailureReason::None});
        } else if (lines.claimed <= when) {
            lines.claimed = when;
            lines.claimedFor = path;
            lines.writerRunning = running;
        }
    };
    for (const QString& name : folder.entryList({QStringLiteral("journal-*.jsonl")}, QDir::Files))
        ReadJournal(folder.filePath(name), take);
    return journals;
}

}  // namespace

ResumePlan PlanResume(const QString& runFolder, const QStringList& documents, bool retryFailed) {
    const Journals journals = ReadJournals(runFolder, documents);
    const QDir run(runFolder);
    ResumePlan plan;
    // The latest word on each document holds: finished (in a folder still there), failed for
    // good, or failed for a reason a new try may mend (or nothing said: converted again).
    for (const QString& document : documents) {
        const Outcome outcome = journals.outcomes.value(document);
        if (!outcome.finishedIn.isEmpty() && IsFolder(run.filePath(outcome.finishedIn)))
            ++plan.finishedBefore;
        else if (!retryFailed && IsFinalFailure(outcome.failed))
            ++plan.failedBefore;
        else
            plan.documents << document;
    }

    // A folder is half-written when it is there and its latest claim (a folder removed and made
    // again under its name has several) is that of a writer that has ended, for one of this
    // run's documents (converted again here, or finished since in a folder of its own), and no
    // document finished in it since.
    const QSet<QString> ours(documents.cbegin(), documents.cend());
    for (auto it = journals.folders.cbegin(); it != journals.folders.cend(); ++it) {
        const FolderLines& lines = it.value();
        if (lines.claimedFor.isEmpty() || lines.writerRunning || !ours.contains(lines.claimedFor) ||
            lines.finishedAt >= lines.claimed.at)
            continue;
        const QString folder = run.filePath(it.key());
        const QFileInfo info(QDir::cleanPath(folder));
        if (info.isSymLink())
            plan.linkedFolders << folder;
        else if (info.isDir())
            plan.halfWrittenFolders << folder;
    }
    plan.halfWrittenFolders.sort();
    plan.linkedFolders.sort();
    return plan;
}

QStringList RemoveHalfWrittenFolders(const ResumePlan& plan) {
    QStringList notRemoved;
    for (const QString& folder : plan.halfWrittenFolders) {
        if (!RemoveTreeWithoutLinks(QDir::cleanPath(folder))) notRemoved << folder;
    }
    return notRemoved;
}

}  // namespace dravello
