#include "batch/ConvertWorker.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "batch/ClearTempPdfs.h"
#include "batch/PagePipeline.h"
#include "batch/TempWorkspace.h"
#include "export/ConvertClass.h"
#include "office/OfficeEngine.h"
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
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {FailureReason::NotFound, {}};
        return {FailureReason::Unreadable, QString::fromLocal8Bit(std::strerror(errno))};
    }
    if (S_ISDIR(info.st_mode)) return {FailureReason::NotAFile, QStringLiteral("a folder")};
    if (!S_ISREG(info.st_mode))
        return {FailureReason::NotAFile, QStringLiteral("a FIFO, socket or device")};
    if (!QFileInfo(path).isReadable())
        return {FailureReason::Unreadable,
                QStringLiteral("the file cannot be read (no permission)")};
    return {};
}

}  // namespace

QEvent::Type ConvertProgressEvent::eventType() {
    return static_cast<QEvent::Type>(QEvent::User + 12);
}

ConvertProgressEvent::ConvertProgressEvent(int index, DocumentResult result)
    : QEvent(eventType()), m_index(index), m_result(std::move(result)) {}

ConvertWorker::ConvertWorker(RunSettings settings, QObject* receiver, QObject* parent,
                             int renderThreads)
    : QThread(parent),
      m_settings(std::move(settings)),
      m_renderThreads(RenderThreads(renderThreads)),
      m_receiver(receiver) {
    // The engine client is made here, on the front end's thread, if it does not exist yet:
    // made on the idle-priority worker, it would start the office engine at idle priority
    // too, where it starves (and runs into its watchdog) whenever the machine is busy.
    TheOfficeEngine();
}

ConvertWorker::~ConvertWorker() {
    if (isRunning()) {
        requestStop();
        wait();
    }
}

int ConvertWorker::RenderThreads(int requested) {
    return requested > 0 ? requested : std::max(QThread::idealThreadCount(), 1);
}

void ConvertWorker::requestStop() {
    m_stop.store(true);
    // An export in progress fails promptly; the worker then ends before the next document
    // and stops the engine itself. The caller (the window's thread) never waits for the
    // engine here.
    TheOfficeEngine().interrupt();
}

void ConvertWorker::run() {
    setPriority(QThread::IdlePriority);
    ConvertClass convert;
    if (m_renderThreads > 1)
        RunPipelined(convert, m_renderThreads);
    else
        RunOneAfterTheOther(convert);
    // A stop request only interrupts the engine: a stopped run stops it here, off the
    // window's thread (also when the stop raced with the start of an export and met an
    // engine that was just starting).
    if (m_stop.load()) TheOfficeEngine().shutdown();
    Post(-1, DocumentResult{});
}

void ConvertWorker::RunOneAfterTheOther(ConvertClass& convert) {
    const int count = m_settings.documentPaths.size();
    for (int i = 0; i < count && !m_stop.load(); ++i) {
        // Nothing left in the workspace by an earlier document can be taken for this one's
        // PDF.
        ClearTempPdfs(TempWorkspace::path());
        const QString pdfPath = TempWorkspace::tempPdfPath();
        ExportOutcome exported;
        DocumentResult result = ExportDocument(convert, i, pdfPath, &exported);
        // The pages are rendered whatever the export did (unless the run stopped during it):
        // without a PDF the rasteriser writes its "cannot open document" line and no page.
        RenderOutcome rendered;
        if (exported.reason != FailureReason::Stopped)
            rendered = PdfToImages(pdfPath, result.documentFolder, m_settings.imageSizeLevel,
                                   m_settings.imageExtension, [this] { return m_stop.load(); });
        ClearTempPdfs(TempWorkspace::path());
        Post(i, Concluded(std::move(result), exported, rendered));
    }
}

void ConvertWorker::RunPipelined(ConvertClass& convert, int threads) {
    ClearTempPdfs(TempWorkspace::path());
    PagePipeline pipeline(threads, m_settings.imageSizeLevel, m_settings.imageExtension, m_stop,
                          [this](int index, const DocumentResult& result) { Post(index, result); });
    const int count = m_settings.documentPaths.size();
    for (int i = 0; i < count && !m_stop.load(); ++i) {
        // At most one PDF ahead of the pages being rendered.
        pipeline.waitForRoom();
        if (m_stop.load()) break;
        PagePipeline::Document document;
        document.index = i;
        document.pdfPath = TempWorkspace::tempPdfPath(i);
        QFile::remove(document.pdfPath);
        document.result = ExportDocument(convert, i, document.pdfPath, &document.exported);
        pipeline.add(std::move(document));
    }
    pipeline.finish();
    ClearTempPdfs(TempWorkspace::path());
}

DocumentResult ConvertWorker::ExportDocument(ConvertClass& convert, int index,
                                             const QString& pdfPath, ExportOutcome* exported) {
    DocumentResult result;
    const QString path = m_settings.documentPaths.at(index);
    result.path = path;

    const ExportCall exportCall = ExportCallOf(ExportFamilyOf(path));
    if (pdfPath.isEmpty()) {
        *exported = {FailureReason::ExportFailed,
                     QStringLiteral("cannot create a temporary folder in ") + QDir::tempPath()};
    } else if (!exportCall) {
        *exported = {FailureReason::NoFamily,
                     QStringLiteral("the file name's extension contains none of \"doc\", "
                                    "\"xls\", \"ppt\"")};
    } else {
        *exported = CheckDocumentFile(path);
        if (exported->reason == FailureReason::None)
            *exported = (convert.*exportCall)(path, pdfPath);
    }
    if (m_stop.load()) {
        *exported = {FailureReason::Stopped, QStringLiteral("stopped during the export")};
        return result;
    }
    if (exported->reason == FailureReason::None && !QFileInfo::exists(pdfPath))
        *exported = {FailureReason::ExportFailed, QStringLiteral("the office wrote no PDF")};
    // Claimed in list order, as the pages are about to be written, so that no other
    // document (of this run or another in the same run folder) shares the folder.
    result.documentFolder = ClaimDocumentFolder(m_settings.runFolder, path);
    return result;
}

void ConvertWorker::Post(int index, DocumentResult result) {
    if (QObject* receiver = m_receiver.data())
        QCoreApplication::postEvent(receiver, new ConvertProgressEvent(index, std::move(result)));
}

void ReleaseRunResources() {
    TheOfficeEngine().shutdown();
    TempWorkspace::remove();
}

}  // namespace dravello
