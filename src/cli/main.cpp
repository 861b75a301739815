// dravello-cli: converts documents into page images from a terminal, with the same run
// folder, worker and files as the desktop program.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <optional>

#include "batch/ConvertWorker.h"
#include "batch/TempWorkspace.h"
#include "cli/CliOptions.h"
#include "cli/CliProgress.h"
#include "cli/CliReport.h"
#include "cli/CliRun.h"
#include "cli/StderrLines.h"
#include "office/EngineJail.h"
#include "office/OfficeEngine.h"
#include "run/InterruptNotifier.h"
#include "run/MessageChannel.h"
#include "run/OutputLayout.h"
#include "run/RunSettings.h"

using namespace dravello;

namespace {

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
    const EngineJail::State jail = EngineJail::Current();
    if (!jail.confined) Print(stderr, QStringLiteral("dravello-cli: ") + jail.description());
    if (options.timeoutSeconds > 0)
        qputenv("DRAVELLO_ENGINE_TIMEOUT", QByteArray::number(options.timeoutSeconds));

    RunSettings& settings = TheRunSettings();
    CaptureRunSettings(settings, options.capture, RunFolderNameNow());
    CreateRunFolder(settings.runFolder);

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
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

    int exitCode = kExitAllConverted;
    CliRunSummary summary;
    summary.runFolder = settings.runFolder;
    {
        CliRun run(settings, progress, options.jobs, options.engines);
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
    SetMessageHandler({});
    stderrLines.reset();
    progress.setOutputFd(STDERR_FILENO);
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
