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
#include <functional>

#include "platform/JournalFile.h"
#include "platform/RemoveTree.h"
#include "run/FailureReason.h"
#include "run/OutputLayout.h"
#include "run/RunJournal.h"

namespace dravello {

namespace {

struct Claim {
    QString folder;  // relative to the run folder, ending in "/"
    QString path;
    bool writerRunning = false;
};

struct Journals {
    QMultiHash<QString, QString> finished;  // document path -> a folder it finished in
    QSet<QString> finishedFolders;
    QSet<QString> failedFinally;  // document paths
    QList<Claim> claims;
};

// Hands each line of the journal at `file` to `take`, with whether its writer still runs
// (holds its lock). A writer that has ended writes no more, and no other writer ever opens
// its journal: when the lock is free, every line it ever wrote is there.
void ReadJournal(const QString& file,
                 const std::function<void(const QJsonObject& line, bool writerRunning)>& take) {
    const bool running = JournalFile::WriterRunning(file);
    QFile journal(file);
    if (!journal.open(QIODevice::ReadOnly)) return;
    // A line cut short by a kill is no JSON object and is passed over.
    for (QByteArray line; !(line = journal.readLine()).isEmpty();) {
        const QJsonDocument json = QJsonDocument::fromJson(line);
        if (json.isObject()) take(json.object(), running);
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

// The lines of every journal in `runFolder` that can concern `documents`: those of the
// documents themselves, and those of other documents that name a folder one of them may
// have, so that a run of a few documents out of millions keeps only a few lines.
Journals ReadJournals(const QString& runFolder, const QStringList& documents) {
    QSet<QString> baseNames;
    for (const QString& document : documents) baseNames.insert(BaseNameOf(document));
    Journals journals;
    const QDir folder(RunJournal::FolderOf(runFolder));
    const auto take = [&](const QJsonObject& line, bool running) {
        const QString path = line[RunJournal::kPath].toString();
        if (line.contains(RunJournal::kFailed)) {
            if (baseNames.contains(BaseNameOf(path)) &&
                IsFinalFailure(FailureReasonFromKey(line[RunJournal::kFailed].toString())))
                journals.failedFinally.insert(path);
            return;
        }
        const bool finished = line.contains(RunJournal::kFinished);
        const QString named =
            line[finished ? RunJournal::kFinished : RunJournal::kClaimed].toString();
        if (path.isEmpty() || !IsFolderName(named) ||
            !(baseNames.contains(BaseNameOf(path)) || MayBeFolderOf(named, baseNames)))
            return;
        if (finished) {
            journals.finished.insert(path, named);
            journals.finishedFolders.insert(named);
        } else {
            journals.claims.append({named, path, running});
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
    for (const QString& document : documents) {
        const QStringList folders = journals.finished.values(document);
        if (std::any_of(folders.cbegin(), folders.cend(),
                        [&run](const QString& f) { return IsFolder(run.filePath(f)); }))
            ++plan.finishedBefore;
        else if (!retryFailed && journals.failedFinally.contains(document))
            ++plan.failedBefore;
        else
            plan.documents << document;
    }

    // A folder is half-written when it is there, a writer that has ended made it, and nothing
    // speaks for keeping it: no document finished in it, no running writer made it, and every
    // document it was made for is one of this run's (converted again here, or finished since
    // in a folder of its own).
    const QSet<QString> ours(documents.cbegin(), documents.cend());
    QHash<QString, bool> removable;  // folder -> half-written
    for (const Claim& claim : journals.claims) {
        auto remove = removable.find(claim.folder);
        if (remove == removable.end()) remove = removable.insert(claim.folder, true);
        *remove = *remove && !claim.writerRunning && ours.contains(claim.path) &&
                  !journals.finishedFolders.contains(claim.folder);
    }
    for (auto it = removable.cbegin(); it != removable.cend(); ++it) {
        if (!it.value()) continue;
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
