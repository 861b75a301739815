#include "run/ConvertWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "export/ConvertClass.h"
#include "office/OfficeEngine.h"
#include "render/PdfToImages.h"
#include "run/ClearTempPdfs.h"
#include "run/OutputLayout.h"
#include "run/TempWorkspace.h"

namespace dravello {

namespace {

using ExportCall = void (ConvertClass::*)(const QString& documentPath, const QString& pdfPath);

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

DocumentResult Failed(DocumentResult result, DocumentResult::Status status, QString error) {
    result.status = status;
    result.error = std::move(error);
    return result;
}

// Turns the rasteriser's outcome into the document's result: converted only when every
// page of the PDF was written as an image.
DocumentResult FromRenderOutcome(DocumentResult result, const RenderOutcome& outcome) {
    result.pages = outcome.pagesWritten;
    if (outcome.status == RenderOutcome::Status::Stopped)
        return Failed(std::move(result), DocumentResult::Status::Stopped,
                      QStringLiteral("stopped before all pages were written"));
    if (outcome.status != RenderOutcome::Status::Rendered)
        return Failed(std::move(result), DocumentResult::Status::RenderFailed,
                      QStringLiteral("rendering failure: ") + outcome.message);
    if (outcome.pageCount == 0 || outcome.pagesWritten < outcome.pageCount)
        return Failed(std::move(result), DocumentResult::Status::RenderFailed,
                      QStringLiteral("rendering failure: %1 of %2 page images could not be saved")
                          .arg(outcome.pageCount - outcome.pagesWritten)
                          .arg(outcome.pageCount));
    result.status = DocumentResult::Status::Converted;
    return result;
}

}  // namespace

QEvent::Type ConvertProgressEvent::eventType() {
    return static_cast<QEvent::Type>(QEvent::User + 12);
}

ConvertProgressEvent::ConvertProgressEvent(int index, DocumentResult result)
    : QEvent(eventType()), m_index(index), m_result(std::move(result)) {}

ConvertWorker::ConvertWorker(RunSettings settings, QObject* receiver, QObject* parent)
    : QThread(parent), m_settings(std::move(settings)), m_receiver(receiver) {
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
    const int count = m_settings.documentPaths.size();
    for (int i = 0; i < count && !m_stop.load(); ++i)
        Post(i, ConvertDocument(convert, m_settings.documentPaths.at(i)));
    // A stop request only interrupts the engine: a stopped run stops it here, off the
    // window's thread (also when the stop raced with the start of an export and met an
    // engine that was just starting).
    if (m_stop.load()) TheOfficeEngine().shutdown();
    Post(-1, DocumentResult{});
}

DocumentResult ConvertWorker::ConvertDocument(ConvertClass& convert, const QString& path) {
    DocumentResult result;
    result.path = path;

    const QString workspace = TempWorkspace::path();
    if (workspace.isEmpty())
        return Failed(std::move(result), DocumentResult::Status::ExportFailed,
                      QStringLiteral("cannot create a temporary folder in ") + QDir::tempPath());
    // Nothing left in the workspace by an earlier document can be taken for this one's PDF.
    ClearTempPdfs(workspace);
    const QString pdfPath = TempWorkspace::tempPdfPath();

    const ExportCall exportCall = ExportCallOf(ExportFamilyOf(path));
    if (exportCall) (convert.*exportCall)(path, pdfPath);
    if (m_stop.load()) {
        ClearTempPdfs(workspace);
        return Failed(std::move(result), DocumentResult::Status::Stopped,
                      QStringLiteral("stopped during the export"));
    }
    const bool exported = exportCall && QFileInfo::exists(pdfPath);

    // The pages are rendered whatever the export did: without a PDF the rasteriser writes
    // its "cannot open document" line and no page file.
    result.documentFolder = ClaimDocumentFolder(m_settings.runFolder, path);
    const RenderOutcome outcome =
        PdfToImages(pdfPath, result.documentFolder, m_settings.imageSizeLevel,
                    m_settings.imageExtension, [this] { return m_stop.load(); });
    ClearTempPdfs(workspace);
    if (!exportCall)
        return Failed(std::move(result), DocumentResult::Status::NoFamily,
                      QStringLiteral("no export family: the file name's extension contains none "
                                     "of \"doc\", \"xls\", \"ppt\""));
    if (!exported)
        return Failed(std::move(result), DocumentResult::Status::ExportFailed,
                      QStringLiteral("export produced no PDF"));
    return FromRenderOutcome(std::move(result), outcome);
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
