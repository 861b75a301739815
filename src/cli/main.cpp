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
#include "office/OfficeEngine.h"
#include "office/SystemOfficeEngine.h"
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
    return line.startsWith(QStringLiteral("cannot open document: cannot open ") + workspace + u'/');
}

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = (text.endsWith(u'\n') ? text : text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dravello-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DRAVELLO_VERSION));

    // The first office engine starts while the documents are looked for.
    const CliParseResult parsed =
        ParseCliArguments(QCoreApplication::arguments(), [](const CliOptions& options) {
            ConvertWorker::PrepareEngines(options.engines, options.jobs);
            StartFirstOfficeEngine();
        });
    if (!parsed.run) {
        ReleaseRunResources();
        Print(parsed.exitCode == 0 ? stdout : stderr, parsed.text);
        return parsed.exitCode;
    }
    const CliOptions& options = parsed.options;
    // An engine that runs without its jail is said before anything else.
    const QString notice = SystemOfficeEngineNotice();
    if (!notice.isEmpty()) Print(stderr, QStringLiteral("dravello-cli: ") + notice);
    if (options.timeoutSeconds > 0)
        qputenv("DRAVELLO_ENGINE_TIMEOUT", QByteArray::number(options.timeoutSeconds));

    RunSettings& settings = TheRunSettings();
    CaptureRunSettings(settings, options.capture, RunFolderNameNow());
    if (!options.runFolder.isEmpty())
        settings.runFolder = QDir::fromNativeSeparators(options.runFolder);
    CreateRunFolder(settings.runFolder);

    qsizetype skippedAsFinished = 0;
    if (options.resume) {
        const ResumePlan plan = PlanResume(settings.runFolder, settings.documentPaths);
        settings.documentPaths = plan.documents;
        skippedAsFinished = plan.finishedBefore;
        const QStringList notRemoved = RemoveHalfWrittenFolders(plan);
        for (const QString& folder : plan.halfWrittenFolders)
            Print(stderr, notRemoved.contains(folder)
                              ? QStringLiteral("dravello-cli: cannot remove the half-written "
                                               "folder \"%1\" of a stopped run")
                                    .arg(folder)
                              : QStringLiteral("dravello-cli: removed the half-written folder "
                                               "\"%1\" of a stopped run")
                                    .arg(folder));
    }
    // A run into a --run-folder journals what it finishes, so that a later run can resume.
    RunJournal journal;
    if (!options.runFolder.isEmpty()) {
        QString error;
        if (!journal.open(settings.runFolder, &error)) {
            Print(
                stderr,
                QStringLiteral("dravello-cli: cannot keep a journal in the run folder: ") + error);
            return kExitUsage;
        }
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
    if (!journal.path().isEmpty())
        SetFolderClaimObserver([&](const QString& document, const QString& folder) {
            if (!journal.recordClaim(document, folder)) journalFailed(journal.error());
        });

    int exitCode = kExitAllConverted;
    CliRunSummary summary;
    summary.runFolder = settings.runFolder;
    summary.skippedAsFinished = skippedAsFinished;
    {
        CliRun run(settings, progress, options.jobs, options.engines);
        run.setDocumentHandler([&](const DocumentResult& result) {
            if (!journal.path().isEmpty() && result.status == DocumentResult::Status::Converted &&
                !journal.recordFinished(result.path, result.documentFolder, result.pages))
                journalFailed(journal.error());
            if (options.jsonLines)
                Print(stdout,
                      QString::fromUtf8(
                          QJsonDocument(DocumentJson(result)).toJson(QJsonDocument::Compact)));
        });
        InterruptNotifier interrupt;
        QObject::connect(&interrupt, &InterruptNotifier::interrupted, &run, &CliRun::stop);
        QObject::connect(&run, &CliRun::finished, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        run.start();
        app.exec();
        summary.results = run.results();
        summary.interrupted = run.stopped();
    }
    // The worker has ended: nothing touches the engine or the workspace any more.
    ReleaseRunResources();
    SetFolderClaimObserver({});
    SetMessageHandler({});
    stderrLines.reset();
    progress.setOutputFd(kStderrFd);
    summary.elapsedMs = progress.elapsedMs();

    for (const DocumentResult& r : summary.results)
        if (r.status != DocumentResult::Status::Converted) exitCode = kExitSomeFailed;
    if (summary.interrupted) exitCode = kExitInterrupted;
    Print(stderr, SummaryText(summary));
    if (!options.jsonPath.isEmpty()) {
        QString error;
        if (!WriteJsonReport(options.jsonPath, summary, &error)) {
            Print(stderr, QStringLiteral("dravello-cli: cannot write the report \"%1\": %2")
                              .arg(options.jsonPath, error));
            if (exitCode == kExitAllConverted) exitCode = kExitSomeFailed;
        }
    }
    return exitCode;
}
