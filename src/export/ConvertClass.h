#pragma once

#include <QString>

namespace dravello {

// Exports one document to PDF by driving an office application through the automation
// layer: DocToPdf for word-processor documents, XlsToPdf for spreadsheets, PptToPdf for
// presentations. The suite (0 Microsoft Office, 1 WPS, anything else: do nothing) is read
// from the run settings at each call. No call ever throws; a document that cannot be
// exported simply leaves no PDF behind.
class ConvertClass {
public:
    void DocToPdf(const QString& documentPath, const QString& pdfPath);
    void XlsToPdf(const QString& documentPath, const QString& pdfPath);
    void PptToPdf(const QString& documentPath, const QString& pdfPath);
};

}  // namespace dravello
