#include "run/ResumePlan.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <cerrno>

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
    QList<Claim> claims;
};

// The lines of the journal at `file`, and whether its writer still runs (holds its lock).
// A writer that has ended writes no more, so its journal is read only once its lock is
// taken: every line it ever wrote is then there.
QList<QJsonObject> ReadJournal(const QString& file, bool* writerRunning) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *writerRunning = false;
        return {};
    }
    *writerRunning = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    QFile journal;
    QList<QJsonObject> lines;
    if (journal.open(fd, QIODevice::ReadOnly)) {
        // A line cut short by a kill is no JSON object and is passed over.
        for (const QByteArray& line : journal.readAll().split('\n')) {
            const QJsonDocument json = QJsonDocument::fromJson(line);
            if (json.isObject()) lines << json.object();
        }
        journal.close();
    }
    ::close(fd);
    return lines;
}

// A document folder's name as a journal gives it: one name inside the run folder, with a
// separator at the end. Anything else (a line of some other program) names no folder of ours.
bool IsFolderName(const QString& name) {
    return name.size() > 1 && name.indexOf(kPathSeparator) == name.size() - 1 &&
           name != QStringLiteral("./") && name != QStringLiteral("../");
}

Journals ReadJournals(const QString& runFolder) {
    Journals journals;
    const QDir folder(RunJournal::FolderOf(runFolder));
    for (const QString& name : folder.entryList({QStringLiteral("journal-*.jsonl")}, QDir::Files)) {
        bool running = false;
        for (const QJsonObject& line : ReadJournal(folder.filePath(name), &running)) {
            const QString path = line[RunJournal::kPath].toString();
            if (path.isEmpty()) continue;
            if (const QString done = line[RunJournal::kFinished].toString(); IsFolderName(done)) {
                journals.finished.insert(path, done);
                journals.finishedFolders.insert(done);
            } else if (const QString claimed = line[RunJournal::kClaimed].toString();
                       IsFolderName(claimed)) {
                journals.claims.append({claimed, path, running});
            }
        }
    }
    return journals;
}

}  // namespace

ResumePlan PlanResume(const QString& runFolder, const QStringList& documents) {
    const Journals journals = ReadJournals(runFolder);
    const QDir run(runFolder);
    ResumePlan plan;
    for (const QString& document : documents) {
        const QStringList folders = journals.finished.values(document);
        if (std::any_of(folders.cbegin(), folders.cend(),
                        [&run](const QString& f) { return QFileInfo(run.filePath(f)).isDir(); }))
            ++plan.finishedBefore;
        else
            plan.documents << document;
    }

    // A folder is half-written when it is there, a writer that has ended claimed it, and
    // nothing speaks for keeping it: no document finished in it, no running writer claimed
    // it, and every document that claimed it is converted again here.
    const QSet<QString> again(plan.documents.cbegin(), plan.documents.cend());
    QHash<QString, bool> removable;  // folder -> half-written
    for (const Claim& claim : journals.claims) {
        auto remove = removable.find(claim.folder);
        if (remove == removable.end()) remove = removable.insert(claim.folder, true);
        *remove = *remove && !claim.writerRunning && again.contains(claim.path) &&
                  !journals.finishedFolders.contains(claim.folder);
    }
    for (auto it = removable.cbegin(); it != removable.cend(); ++it) {
        const QString folder = run.filePath(it.key());
        if (it.value() && QFileInfo(folder).isDir()) plan.halfWrittenFolders << folder;
    }
    plan.halfWrittenFolders.sort();
    return plan;
}

QStringList RemoveHalfWrittenFolders(const ResumePlan& plan) {
    QStringList notRemoved;
    for (const QString& folder : plan.halfWrittenFolders)
        if (!QDir(folder).removeRecursively()) notRemoved << folder;
    return notRemoved;
}

}  // namespace dravello
