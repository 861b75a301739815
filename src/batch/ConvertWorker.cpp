#include "batch/ConvertWorker.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "export/ConvertClass.h"
#include "office/OfficeEngine.h"
#include "render/PdfToImages.h"
#include "batch/ClearTempPdfs.h"
#include "run/OutputLayout.h"
#include "batch/TempWorkspace.h"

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

// The document folder of `path`, distinct from every folder in `used`: a later document
// with the same base name and family gets "B(2)_word/", "B(3)_word/", ... so that it
// never overwrites the pages of an earlier one. A document without a family gets the run
// folder itself.
QString ClaimDocumentFolder(const QString& runFolder, const QString& path, QSet<QString>& used) {
    const ExportFamily family = ExportFamilyOf(path);
    QString folder = DocumentFolderOf(runFolder, path);
    if (family == ExportFamily::None) return folder;
    const QString prefix = runFolder + kPathSeparator + BaseNameOf(path);
    for (int n = 2; used.contains(folder); ++n)
        folder = prefix + u'(' + QString::number(n) + u')' + FamilyFolderSuffix(family);
    used.insert(folder);
    return folder;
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
        return {FailureReason::Unreadable, QStringLiteral("the file cannot be read (no permission)")};
    return {};
}

// Turns the rasteriser's outcome into the document's result: converted only when every
// page of the PDF was written as an image.
DocumentResult FromRenderOutcome(DocumentResult result, const RenderOutcome& outcome) {
    using Status = RenderOutcome::Status;
    result.pages = outcome.pagesWritten;
    switch (outcome.status) {
        case Status::Rendered:
            break;
        case Status::Stopped:
            return Failed(std::move(result), FailureReason::Stopped,
                          QStringLiteral("stopped before all pages were written"));
        case Status::CannotWritePng:
            return Failed(std::move(result), FailureReason::ImagesNotSaved, outcome.message);
        default:
            return Failed(std::move(result), FailureReason::RenderFailed, outcome.message);
    }
    if (outcome.pageCount == 0 || outcome.pagesWritten < outcome.pageCount)
        return Failed(std::move(result), FailureReason::ImagesNotSaved,
                      QStringLiteral("%1 of %2 page images could not be saved")
                          .arg(outcome.pageCount - outcome.pagesWritten)
                          .arg(outcome.pageCount));
    result.status = DocumentResult::Status::Converted;
    return result;
}

struct StatusRow {
    FailureReason reason;
    DocumentResult::Status status;
};

// The status of a failure; every reason not listed is one of the export.
constexpr StatusRow kStatuses[] = {
    {FailureReason::None, DocumentResult::Status::Converted},
    {FailureReason::NoFamily, DocumentResult::Status::NoFamily},
    {FailureReason::RenderFailed, DocumentResult::Status::RenderFailed},
    {FailureReason::ImagesNotSaved, DocumentResult::Status::RenderFailed},
    {FailureReason::Stopped, DocumentResult::Status::Stopped},
};

}  // namespace

DocumentResult Failed(DocumentResult result, FailureReason reason, const QString& detail) {
    result.reason = reason;
    result.status = DocumentResult::Status::ExportFailed;
    for (const StatusRow& row : kStatuses)
        if (row.reason == reason) result.status = row.status;
    const QString phrase = FailureReasonPhrase(reason);
    result.error = detail.isEmpty() ? phrase : phrase + QStringLiteral(": ") + detail;
    return result;
}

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
    // An export in progress fails promptly; the worker then ends before the next document.
    TheOfficeEngine().shutdown();
}

void ConvertWorker::run() {
    setPriority(QThread::IdlePriority);
    ConvertClass convert;
    m_usedFolders.clear();
    const int count = m_settings.documentPaths.size();
    for (int i = 0; i < count && !m_stop.load(); ++i)
        Post(i, ConvertDocument(convert, m_settings.documentPaths.at(i)));
    // A stop that raced with the start of an export may have met an engine that was
    // just starting: make sure nothing keeps running for a run that was stopped.
    if (m_stop.load()) TheOfficeEngine().shutdown();
    Post(-1, DocumentResult{});
}

DocumentResult ConvertWorker::ConvertDocument(ConvertClass& convert, const QString& path) {
    DocumentResult result;
    result.path = path;
    result.documentFolder = ClaimDocumentFolder(m_settings.runFolder, path, m_usedFolders);

    const QString workspace = TempWorkspace::path();
    if (workspace.isEmpty())
        return Failed(std::move(result), FailureReason::ExportFailed,
                      QStringLiteral("cannot create a temporary folder in ") + QDir::tempPath());
    // Nothing left in the workspace by an earlier document can be taken for this one's PDF.
    ClearTempPdfs(workspace);
    const QString pdfPath = TempWorkspace::tempPdfPath();

    const ExportCall exportCall = ExportCallOf(ExportFamilyOf(path));
    ExportOutcome exported =
        exportCall ? CheckDocumentFile(path)
                   : ExportOutcome{FailureReason::NoFamily,
                                   QStringLiteral("the file name's extension contains none of "
                                                  "\"doc\", \"xls\", \"ppt\"")};
    if (exported.reason == FailureReason::None) exported = (convert.*exportCall)(path, pdfPath);
    if (m_stop.load()) {
        ClearTempPdfs(workspace);
        return Failed(std::move(result), FailureReason::Stopped,
                      QStringLiteral("stopped during the export"));
    }
    if (exported.reason == FailureReason::None && !QFileInfo::exists(pdfPath))
        exported = {FailureReason::ExportFailed, QStringLiteral("the office wrote no PDF")};

    // The pages are rendered whatever the export did: without a PDF the rasteriser writes
    // its "cannot open document" line and no page file.
    if (!QFileInfo::exists(result.documentFolder)) QDir().mkdir(result.documentFolder);
    const RenderOutcome outcome =
        PdfToImages(pdfPath, result.documentFolder, m_settings.imageSizeLevel,
                    m_settings.imageExtension, [this] { return m_stop.load(); });
    ClearTempPdfs(workspace);
    if (exported.reason != FailureReason::None)
        return Failed(std::move(result), exported.reason, exported.error);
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
