/*
 * Folds how a document's export and its page rendering ended into the one result that is reported:
 * Concluded() weighs the two outcomes and passes each failure to Failed(), which derives status
 * and error text from the reason.
 */
#include "batch/DocumentResult.h"

#include "export/ConvertClass.h"
#include "render/PdfToImages.h"

namespace dravello {

namespace {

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
    // Stands when no row below matches, so a new reason counts as an export failure until it gets
    // a row.
    result.status = DocumentResult::Status::ExportFailed;
    for (const StatusRow& row : kStatuses)
        if (row.reason == reason) result.status = row.status;
    const QString phrase = FailureReasonPhrase(reason);
    result.error = detail.isEmpty() ? phrase : phrase + QStringLiteral(": ") + detail;
    return result;
}

DocumentResult Concluded(DocumentResult result, const ExportOutcome& exported,
                         const RenderOutcome& rendered) {
    using Status = RenderOutcome::Status;
    // Set before the first return, so a failed or stopped document still tells how many images it
    // has.
    result.pages = rendered.pagesWritten;
    // Comes before the render status because a failed export usually makes rendering fail too, and
    // that message would hide the cause.
    if (exported.reason != FailureReason::None)
        return Failed(std::move(result), exported.reason, exported.error);
    switch (rendered.status) {
        case Status::Rendered:
            break;
        case Status::Stopped:
            return Failed(std::move(result), FailureReason::Stopped,
                          QStringLiteral("stopped before all pages were written"));
        case Status::CannotWritePng:
            return Failed(std::move(result), FailureReason::ImagesNotSaved, rendered.message);
        default:
            return Failed(std::move(result), FailureReason::RenderFailed, rendered.message);
    }
    // Rendering can end well although images were not saved: 3 written of 5 gives "2 of 5". The
    // zero test is needed because 0 < 0 would let a PDF without pages pass as converted.
    if (rendered.pageCount == 0 || rendered.pagesWritten < rendered.pageCount)
        return Failed(std::move(result), FailureReason::ImagesNotSaved,
                      QStringLiteral("%1 of %2 page images could not be saved")
                          .arg(rendered.pageCount - rendered.pagesWritten)
                          .arg(rendered.pageCount));
    result.status = DocumentResult::Status::Converted;
    return result;
}

}  // namespace dravello
