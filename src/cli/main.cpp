// dravello-cli: converts documents into page images from a terminal, with the same run
// folder, worker and files as the desktop program.
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <cstdio>
#include <mutex>
#include <optional>

#include "batch/ConvertWorker.h"
#include "batch/TempWorkspace.h"
#include "cli/CliOptions.h"
#include "cli/CliProgress.h"
#include "cli/CliReport.h"
#include "cli/CliRun.h"
#include "cli/StderrLines.h"
#include "office/EngineBudget.h"
#include "office/EnginePool.h"
#include "office/SystemOfficeEngine.h"
#include "platform/ProcessLife.h"
#include "platform/Terminal.h"
#include "run/InterruptNotifier.h"
#include "run/MessageChannel.h"
#include "run/OutputLayout.h"
#include "run/ResumePlan.h"
#include "run/RunJournal.h"
#include "run/RunSettings.h"

using namespace dravello;

namespace {

constexpr int kStderrFd = 2;

// The rasteriser's line for a document whose export left no PDF: it only repeats the
// failure that the document's own line gives with its reason.
bool IsMissingTempPdfLine(const QString& line, const QString& workspace) {
    return line.startsWith(QStringLiteral("cannot open document: cannot open ") +
                           QDir::toNativeSeparators(workspace + u'/'));
}

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = (text.endsWith(u'\n') ? text : text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

static int RunCli(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dravello-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DRAVELLO_VERSION));

    EnginePool pool;
    // However main returns, no engine outlives it (nor the start of the first one) and the temp
    // workspace goes.
    const struct Release {
        EnginePool& pool;
        ~Release() { ReleaseRunResources(&pool); }
    } release{pool};
    // The first office engine starts while the documents are looked for.
    const CliParseResult parsed =
        ParseCliArguments(QCoreApplication::arguments(), [&pool](const CliOptions& options) {
            // Before any engine starts: the engines read it from their own threads.
            TheRunSettings().engineTimeoutSeconds = options.timeoutSeconds;
            EngineBudget::ShareMachine(options.machineShare);
            pool.prepare(options.engines, ConvertWorker::RenderThreads(options.jobs));
            pool.startFirst();
        });
    if (!parsed.run) {
        Print(parsed.exitCode == 0 ? stdout : stderr, parsed.text);
        return parsed.exitCode;
    }
    const CliOptions& options = parsed.options;
    // An engine that runs without its jail is said before anything else.
    const QString notice = SystemOfficeEngineNotice();
    if (!notice.isEmpty()) Print(stderr, QStringLiteral("dravello-cli: ") + notice);

    RunSettings& settings = TheRunSettings();
    CaptureRunSettings(settings, options.capture, RunFolderNameNow());
    if (!options.runFolder.isEmpty()) {
        settings.runFolder = QDir::fromNativeSeparators(options.runFolder);
        // The run folder is often on a shared file system: the page PNGs stay local.
        settings.pagePngsInWorkspace = true;
    }
    // A run from the command line is as urgent as the command that started it: the user
    // lowers it with `nice`, as any other command.
    settings.workPriority = WorkPriority::Normal;
    CreateRunFolder(settings.runFolder);

    // A run into a --run-folder journals what it finishes, so that a later run can resume; it
    // holds the run folder's lock on its documents, so that a second run of the same documents
    // (a shard started again while it still runs) does not convert them too.
    RunJournal journal;
    if (!options.runFolder.isEmpty()) {
        QString error;
        if (!journal.open(settings.runFolder, &error)) {
            Print(
                stderr,
                QStringLiteral("dravello-cli: cannot keep a journal in the run folder: ") + error);
            return kExitUsage;
        }
        // A shard without documents has nothing to guard: all empty shards would share the
        // lock of the empty set, and all but one would end as if another run held theirs.
        QString holder;
        if (!settings.documentPaths.isEmpty() &&
            !journal.lockDocuments(settings.documentPaths, &holder)) {
            Print(stderr, QStringLiteral("dravello-cli: a live run (%1) converts the same "
                                         "documents into \"%2\"; nothing done, try again once "
                                         "it has ended")
                              .arg(holder.isEmpty() ? QStringLiteral("its journal unnamed")
                                                    : QDir::toNativeSeparators(
                                                          RunJournal::FolderOf(settings.runFolder) +
                                                          u'/' + holder),
                                   QDir::toNativeSeparators(settings.runFolder)));
            return kExitBusy;
        }
    }

    qsizetype skippedAsFinished = 0;
    qsizetype skippedAsFailed = 0;
    if (options.resume) {
        const ResumePlan plan =
            PlanResume(settings.runFolder, settings.documentPaths, options.retryFailed);
        settings.documentPaths = plan.documents;
        skippedAsFinished = plan.finishedBefore;
        skippedAsFailed = plan.failedBefore;
        const QStringList notRemoved = RemoveHalfWrittenFolders(plan);
        for (const QString& folder : plan.halfWrittenFolders)
            Print(stderr, notRemoved.contains(folder)
                              ? QStringLiteral("dravello-cli: cannot remove the half-written "
                                               "folder \"%1\" of a stopped run")
                                    .arg(QDir::toNativeSeparators(folder))
                              : QStringLiteral("dravello-cli: removed the half-written folder "
                                               "\"%1\" of a stopped run")
                                    .arg(QDir::toNativeSeparators(folder)));
        for (const QString& folder : plan.linkedFolders)
            Print(stderr, QStringLiteral("dravello-cli: the half-written folder \"%1\" of a "
                                         "stopped run is a link; left alone, and not followed")
                              .arg(QDir::toNativeSeparators(folder)));
    }

    const bool terminal = IsTerminal(kStderrFd);
    CliProgress progress(settings.documentPaths.size(), terminal);
    // Lines written to stderr during the run (the renderer's failure lines) pass through the
    // progress display: on a terminal they are printed above the live bar rather than into it.
    const QString workspace = TempWorkspace::path();
    std::optional<StderrLines> stderrLines;
    stderrLines.emplace([&progress, &workspace](const QString& line) {
        if (!IsMissingTempPdfLine(line, workspace)) progress.message(line);
    });
    if (stderrLines->terminalFd() >= 0) progress.setOutputFd(stderrLines->terminalFd());
    // Messages the window shows in boxes are lines here; the run never waits for them.
    SetMessageHandler([&progress](const QString& text) { progress.message(text); });
    // A journal that cannot be written is said once: the run goes on, but a later --resume
    // converts again what it could not record.
    std::once_flag journalWarning;
    const auto journalFailed = [&](const QString& error) {
        std::call_once(journalWarning, [&] {
            progress.message(
                QStringLiteral("dravello-cli: cannot write the journal (%1); a later --resume "
                               "converts the documents it misses again")
                    .arg(error));
        });
    };
    RunSettings runSettings = settings;
    if (!journal.path().isEmpty())
        runSettings.folderClaimObserver = [&](const QString& document, const QString& folder) {
            if (!journal.recordClaim(document, folder)) journalFailed(journal.error());
        };

    CliRunSummary summary;
    summary.runFolder = settings.runFolder;
    summary.skippedAsFinished = skippedAsFinished;
    summary.skippedAsFailed = skippedAsFailed;
    {
        CliRun run(std::move(runSettings), progress, options.jobs, options.engines, pool);
        run.setDocumentHandler([&](const DocumentResult& result) {
            if (!journal.path().isEmpty() && result.status == DocumentResult::Status::Converted &&
                !journal.recordFinished(result.path, result.documentFolder, result.pages))
                journalFailed(journal.error());
            // A later --resume passes over a document whose latest try failed for a reason no
            // new try can mend, and tries again one that failed otherwise.
            if (!journal.path().isEmpty() && result.status != DocumentResult::Status::Converted &&
                !journal.recordFailed(result.path, result.reason))
                journalFailed(journal.error());
            if (options.jsonLines)
                Print(stdout,
                      QString::fromUtf8(
                          QJsonDocument(DocumentJson(result)).toJson(QJsonDocument::Compact)));
        });
        InterruptNotifier interrupt;
        interrupt.whenInterrupted(&run, [&run](int) { run.stop(); });
        interrupt.setLastCleanup(ReleaseRunResourcesBefore);
        QObject::connect(&run, &CliRun::finished, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        run.start();
        app.exec();
        summary.results = run.results();
        summary.interrupted = run.stopped();
    }
    // The worker has ended: nothing touches the engine or the workspace any more.
    ReleaseRunResources(&pool);
    summary.renderThreads = ConvertWorker::RenderThreads(options.jobs);
    summary.engines = pool.engines();
    summary.engineMemoryCapMb = pool.memoryCapMb();
    SetMessageHandler({});
    stderrLines.reset();
    progress.setOutputFd(kStderrFd);
    summary.elapsedMs = progress.elapsedMs();

    int exitCode = ExitStatusOf(summary);
    Print(stderr, SummaryText(summary));
    if (!options.jsonPath.isEmpty()) {
        QString error;
        if (!WriteJsonReport(options.jsonPath, summary, &error)) {
            Print(stderr, QStringLiteral("dravello-cli: cannot write the report \"%1\": %2")
                              .arg(QDir::toNativeSeparators(options.jsonPath), error));
            if (exitCode == kExitAllConverted || exitCode == kExitFailedFinally)
                exitCode = kExitSomeFailed;
        }
    }
    return exitCode;
}

int main(int argc, char* argv[]) {
    BeginProcess();
    // However RunCli returns, its objects are gone when the program ends.
    EndProcess(RunCli(argc, argv));
}
