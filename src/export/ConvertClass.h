#pragma once

#include <QString>

#include "run/FailureReason.h"

namespace dravello {

// How an export call ended: no reason when every protected step succeeded; otherwise why the
// document was not exported and the failing step's own words.
struct ExportOutcome {
    FailureReason reason = FailureReason::None;
    QString error;
};

// Exports one document to PDF by driving an office application through the automation
// layer: DocToPdf for word-processor documents, XlsToPdf for spreadsheets, PptToPdf for
// presentations. The suite (0 Microsoft Office, 1 WPS, anything else: do nothing) is read
// from the run settings at each call. No call ever throws; a document that cannot be
// exported leaves no PDF behind, and the outcome says why.
class ConvertClass {
  public:
    ExportOutcome DocToPdf(const QString& documentPath, const QString& pdfPath);
    ExportOutcome XlsToPdf(const QString& documentPath, const QString& pdfPath);
    ExportOutcome PptToPdf(const QString& documentPath, const QString& pdfPath);
};

}  // namespace dravello
