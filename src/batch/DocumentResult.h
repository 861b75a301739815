#pragma once

#include <QString>

#include "run/FailureReason.h"

namespace dravello {

struct ExportOutcome;
struct RenderOutcome;

// The result of one document of a run.
struct DocumentResult {
    enum class Status { Converted, ExportFailed, RenderFailed, NoFamily, Stopped };
    Status status = Status::Converted;
    FailureReason reason = FailureReason::None;  // why it failed (None when converted)
    QString path;                                // the document
    QString documentFolder;                      // where its page images went
    int pages = 0;                               // page images written
    QString error;  // why it failed, for the user (empty when converted)
};

// `result` failed for `reason`: its status follows from the reason, and its error is the
// reason's phrase followed by `detail` (the failing step's own words).
DocumentResult Failed(DocumentResult result, FailureReason reason, const QString& detail);

// The end of a document whose export ended as `exported` and whose pages were rendered as
// `rendered`: failed for the export's reason if the export failed; otherwise converted only
// when every page of the PDF was written as an image.
DocumentResult Concluded(DocumentResult result, const ExportOutcome& exported,
                         const RenderOutcome& rendered);

}  // namespace dravello
