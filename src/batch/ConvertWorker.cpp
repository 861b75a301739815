#include "batch/ConvertWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <thread>
#include <vector>

#include "automation/SystemServer.h"
#include "batch/ClearTempPdfs.h"
#include "batch/PagePipeline.h"
#include "batch/ProcessorShare.h"
#include "batch/TempWorkspace.h"
#include "export/ConvertClass.h"
#include "office/EngineBudget.h"
#include "office/EnginePool.h"
#include "platform/FileKind.h"
#include "render/PageMemory.h"
#include "render/PdfToImages.h"
#include "run/OutputLayout.h"

namespace dravello {

namespace {

using ExportCall = ExportOutcome (ConvertClass::*)(const QString& documentPath,
                                                   const QString& pdfPath);

struct ExportRow {
    ExportFamily family;
    ExportCall call;
};

constexpr ExportRow kExports[] = {
    {ExportFamily::Word, &ConvertClass::DocToPdf},
    {ExportFamily::Spreadsheet, &ConvertClass::XlsToPdf},
    {ExportFamily::Presentation, &ConvertClass::PptToPdf},
};

ExportCall ExportCallOf(ExportFamily family) {
    for (const ExportRow& row : kExports)
        if (row.family == family) return row.call;
    return nullptr;
}

// Why `path` cannot be exported at all, found before any office engine sees it: a FIFO or
// device would block the engine's read until its watchdog, a folder is no document.
ExportOutcome CheckDocumentFile(const QString& path) {
    const FileKind file = KindOfFile(path);
    switch (file.kind) {
        case FileKind::Missing:
            return {FailureReason::NotFound, {}};
        case FileKind::Failed:
            // A disk or network file system that fails to answer may answer the next try.
            return {ReasonOfSystemError(file.code, FailureReason::Unreadable), file.error};
        case FileKind::Folder:
            return {FailureReason::NotAFile, QStringLiteral("a folder")};
        case FileKind::Other:
            return {FailureReason::NotAFile, QStringLiteral("a FIFO, socket or device")};
        case FileKind::Regular:
            break;
    }
    if (!QFileInfo(path).isReadable())
        return {FailureReason::Unreadable,
                QStringLiteral("the file cannot be read (no permission)")};
    return {};
}

// Where the page PNGs of the document exported to `pdfPath` go: beside that PDF in the private
// workspace when the run keeps them there, otherwise (empty) in the document folder.
QString PagePngPrefix(const RunSettings& settings, const QString& pdfPath) {
    if (!settings.pagePngsInWorkspace || pdfPath.isEmpty()) return QString();
    return pdfPath.left(pdfPath.lastIndexOf(u'.')) + u'-';
}

}  // namespace

QEvent::Type ConvertProgressEvent::eventType() {
    return static_cast<QEvent::Type>(QEvent::User + 12);
}

ConvertProgressEvent::ConvertProgressEvent(int index, DocumentResult result)
    : QEvent(eventType()), m_index(index), m_result(std::move(result)) {}

// The next document to hand out, shared by the export threads.
struct ConvertWorker::Handout {
    std::mutex mutex;
    int next = 0;
};

ConvertWorker::ConvertWorker(RunSettings settings, QObject* receiver, QObject* parent,
                             int renderThreads, int engines, EnginePool* pool)
    : QThread(parent),
      m_settings(std::move(settings)),
      m_pool(pool ? *pool : TheEnginePool()),
      m_renderThreads(RenderThreads(renderThreads)),
      // The engine clients are made here, on the front end's thread: made on an
      // idle-priority worker, they would start the office engines at idle priority too, where
      // they starve (and run into their watchdog) whenever the machine is busy.
      m_engines(m_pool.prepare(engines, m_renderThreads)),
      m_growExports(engines == 0),
      m_receiver(receiver) {}

ConvertWorker::~ConvertWorker() {
    if (isRunning()) {
        requestStop();
        wait();
    }
}

int ConvertWorker::RenderThreads(int requested) {
    return requested > 0 ? requested : EngineBudget::Processors();
}

void ConvertWorker::requestStop() {
    m_stop.store(true);
    // An export in progress fails promptly; the worker then ends before the next document
    // and stops the engines itself. The caller (the window's thread) never waits for an
    // engine here.
    m_pool.interrupt();
}

void ConvertWorker::run() {
    // The threads the worker starts (the engines' export threads, the render threads) inherit
    // its priority.
    if (m_settings.workPriority == WorkPriority::Idle) setPriority(QThread::IdlePriority);
    if (m_renderThreads == 1 && m_engines == 1) {
        ConvertClass convert;
        RunOneAfterTheOther(convert);
    } else {
        RunPipelined();
    }
    // A stop request only interrupts the engines: a stopped run stops them here, off the
    // window's thread (also when the stop raced with the start of an export and met an
    // engine that was just starting).
    if (m_stop.load()) m_pool.shutdown();
    ReleaseKeptPageMemory();
    Post(-1, DocumentResult{});
}

void ConvertWorker::RunOneAfterTheOther(ConvertClass& convert) {
    const EnginePool::Lease engine = m_pool.take();
    const int count = m_settings.documentPaths.size();
    for (int i = 0; i < count && !m_stop.load(); ++i) {
        // Nothing left in the workspace by an earlier document can be taken for this one's
        // PDF.
        ClearTempPdfs(TempWorkspace::path());
        const QString pdfPath = TempWorkspace::tempPdfPath();
        DocumentResult result;
        result.path = m_settings.documentPaths.at(i);
        const ExportOutcome exported = ExportDocument(convert, result.path, pdfPath);
        // The pages are rendered whatever the export did (unless the run stopped during it):
        // without a PDF the rasteriser writes its "cannot open document" line and no page.
        RenderOutcome rendered;
        if (exported.reason != FailureReason::Stopped) {
            // Claimed in list order, as the pages are about to be written, so that no other
            // document (of this run or another in the same run folder) shares the folder.
            result.documentFolder = ClaimDocumentFolder(m_settings.runFolder, result.path,
                                                        m_settings.folderClaimObserver);
            rendered = PdfToImages(
                pdfPath, result.documentFolder, m_settings.imageSizeLevel,
                m_settings.imageExtension, [this] { return m_stop.load(); },
                PagePngPrefix(m_settings, pdfPath));
        }
        ClearTempPdfs(TempWorkspace::path());
        Post(i, Concluded(std::move(result), exported, rendered));
    }
}

void ConvertWorker::RunPipelined() {
    ClearTempPdfs(TempWorkspace::path());
    // By default the run starts with the engines that the exports' usual share of the work
    // calls for, and more as they pay off; engines asked for all take part from the start.
    int startingEngines = m_engines;
    if (m_growExports) {
        const int share = ProcessorShare::StartingExportThreads(
            m_renderThreads, m_settings.imageSizeLevel, m_settings.imageExtension.toStdString());
        startingEngines = std::min(share, m_engines);
    }
    // Under way at most: a document on each engine, and one whose pages render on each render
    // thread (or waits for one while the exports hold the processors).
    PagePipeline pipeline(
        m_renderThreads, m_settings.documentPaths.size(), startingEngines,
        m_settings.imageSizeLevel, m_settings.imageExtension, m_stop,
        [this](int index, const DocumentResult& result) { Post(index, result); },
        m_engines + m_renderThreads);
    Handout handout;
    std::vector<std::thread> exporters;
    for (int thread = 1; thread < m_engines; ++thread)
        exporters.emplace_back([this, thread, startingEngines, &pipeline, &handout] {
            ExportLoop(thread, thread >= startingEngines, pipeline, handout);
        });
    ExportLoop(0, false, pipeline, handout);
    for (std::thread& exporter : exporters) exporter.join();
    pipeline.finish();
    ClearTempPdfs(TempWorkspace::path());
}

void ConvertWorker::ExportLoop(int thread, bool whenItPaysOff, PagePipeline& pipeline,
                               Handout& handout) {
    const int count = m_settings.documentPaths.size();
    // Threads after the first take part only while documents are left for them, so that no
    // engine starts for nothing, and those beyond the run's starting ones only once one more
    // engine pays off.
    const auto documentsLeft = [&](int moreThan) {
        std::lock_guard lock(handout.mutex);
        return count - handout.next > moreThan && !m_stop.load();
    };
    if (whenItPaysOff ? !pipeline.waitForAnotherExportThread() : !documentsLeft(thread)) return;
    ConvertClass convert;
    bool first = true;
    while (documentsLeft(0)) {
        PagePipeline::Document document;
        {
            // Bound to this thread for the export, where the automation servers find it.
            const EnginePool::Lease engine = m_pool.take();
            if (!pipeline.reserve()) return;
            {
                std::lock_guard lock(handout.mutex);
                if (handout.next >= count) {
                    pipeline.cancel();
                    return;
                }
                document.index = handout.next++;
                document.result.path = m_settings.documentPaths.at(document.index);
                // Claimed as the documents are handed out, in list order, so that the folders
                // are named as in the one-thread run and every document can render as soon as
                // its export ends.
                document.result.documentFolder = ClaimDocumentFolder(
                    m_settings.runFolder, document.result.path, m_settings.folderClaimObserver);
                pipeline.begin(document.index, document.result, first);
                first = false;
            }
            document.pdfPath = TempWorkspace::tempPdfPath(document.index);
            document.pagePngPrefix = PagePngPrefix(m_settings, document.pdfPath);
            QFile::remove(document.pdfPath);
            document.exported = ExportDocument(convert, document.result.path, document.pdfPath);
        }
        pipeline.add(std::move(document));
    }
}

ExportOutcome ConvertWorker::ExportDocument(ConvertClass& convert, const QString& path,
                                            const QString& pdfPath) {
    ExportOutcome exported;
    const ExportCall exportCall = ExportCallOf(ExportFamilyOf(path));
    if (pdfPath.isEmpty()) {
        exported = {FailureReason::ExportFailed,
                    QStringLiteral("cannot create a temporary folder in ") + QDir::tempPath()};
    } else if (!exportCall) {
        exported = {FailureReason::NoFamily,
                    QStringLiteral("the file name's extension contains none of \"doc\", "
                                   "\"xls\", \"ppt\"")};
    } else {
        exported = CheckDocumentFile(path);
        if (exported.reason == FailureReason::None) exported = (convert.*exportCall)(path, pdfPath);
        // The memory cap depends on how many engines share the memory and on what a warm
        // engine held already: a document that passed it is tried once more, on the fresh
        // engine that follows, before it fails as too large.
        if (exported.reason == FailureReason::TooLarge && !m_stop.load())
            exported = (convert.*exportCall)(path, pdfPath);
    }
    if (m_stop.load()) return {FailureReason::Stopped, QStringLiteral("stopped during the export")};
    if (exported.reason == FailureReason::None && !QFileInfo::exists(pdfPath))
        exported = {FailureReason::ExportFailed, QStringLiteral("the office wrote no PDF")};
    return exported;
}

void ConvertWorker::Post(int index, DocumentResult result) {
    if (QObject* receiver = m_receiver.data())
        QCoreApplication::postEvent(receiver, new ConvertProgressEvent(index, std::move(result)));
}

void ReleaseRunResources(EnginePool* pool) {
    (pool ? *pool : TheEnginePool()).shutdown();
    TempWorkspace::remove();
}

void ReleaseRunResourcesBefore(std::chrono::steady_clock::time_point deadline) {
    constexpr std::chrono::milliseconds kRetry{50};
    EndSystemServerCalls();
    while (!TempWorkspace::removeForGood() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kRetry);
        // (an export that began before the worker saw the stop)
        EndSystemServerCalls();
    }
}

}  // namespace dravello
